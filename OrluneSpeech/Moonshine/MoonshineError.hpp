#pragma once

#include "Core/Errors/LocalizedError.hpp"

#include <cstdint>
#include <exception>
#include <optional>
#include <string>

namespace orlune {

class MoonshineLibrary;

// A failed call of the Moonshine library, with the library's own text. A plain value.
class MoonshineError : public std::exception, public LocalizedError {
public:
    MoonshineError(std::int32_t code, std::string text);
    // The error of `code` with the library's text for it.
    static MoonshineError from(MoonshineLibrary& library, std::int32_t code);

    std::int32_t code() const { return code_; }
    const char* what() const noexcept override { return text_.c_str(); }
    std::optional<std::string> errorDescription() const override { return text_; }

private:
    std::int32_t code_;
    std::string text_;
};

} // namespace orlune
