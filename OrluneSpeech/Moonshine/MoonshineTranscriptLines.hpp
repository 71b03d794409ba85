#pragma once

#include <cstdint>
#include <exception>
#include <map>
#include <string>
#include <vector>

namespace orlune {

// The lines one Moonshine stream reported, gathered into ordered text, and the last error it
// reported. Touched only by the model manager's context.
class MoonshineTranscriptLines {
public:
    // A new line takes the next position; a later text of a line replaces the earlier one in
    // place.
    void record(std::uint64_t lineID, std::string text);
    // A later error replaces an earlier one.
    void record(std::exception_ptr error) { error_ = std::move(error); }

    const std::exception_ptr& error() const { return error_; }
    // The texts in the order their lines were first seen, empty ones left out, joined by one
    // space; nothing trimmed.
    std::string text() const;

private:
    std::vector<std::uint64_t> order_;
    std::map<std::uint64_t, std::string> values_;
    std::exception_ptr error_;
};

} // namespace orlune
