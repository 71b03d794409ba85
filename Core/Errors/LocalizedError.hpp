#pragma once

#include <optional>
#include <string>

namespace orlune {

// An error that can carry a user-facing description besides what(). The network failure
// classifier reads the description when present and falls back to what() otherwise.
class LocalizedError {
public:
    virtual ~LocalizedError() = default;
    // The user-facing description, or nothing when the error has none.
    virtual std::optional<std::string> errorDescription() const = 0;
};

} // namespace orlune
