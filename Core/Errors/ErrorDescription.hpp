#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace orlune {

// The generic description of a thrown error: what() of a std::exception, a fixed text for
// anything else. Never throws.
std::string errorDescription(const std::exception_ptr& error) noexcept;

// The short fallback of logs and failure reasons, for an error that says nothing itself.
inline constexpr std::string_view kUnknownErrorReason = "unknown error";

// The same with the caller's own text for a null error and for anything that is not a
// std::exception. Never throws.
std::string errorDescription(const std::exception_ptr& error, std::string_view fallback) noexcept;

// The error's own user-facing description (LocalizedError::errorDescription) when its type
// supplies one and it is present; otherwise the generic description. Never throws.
std::string userFacingDescription(const std::exception_ptr& error) noexcept;

// The same with the caller's own text where the generic description would use its fixed one.
std::string userFacingDescription(const std::exception_ptr& error,
                                  std::string_view fallback) noexcept;

} // namespace orlune
