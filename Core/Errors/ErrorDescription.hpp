#pragma once

#include <exception>
#include <string>

namespace orlune {

// The generic description of a thrown error: what() of a std::exception, a fixed text for
// anything else. Never throws.
std::string errorDescription(const std::exception_ptr& error) noexcept;

// The error's own user-facing description (LocalizedError::errorDescription) when its type
// supplies one and it is present; otherwise the generic description. Never throws.
std::string userFacingDescription(const std::exception_ptr& error) noexcept;

} // namespace orlune
