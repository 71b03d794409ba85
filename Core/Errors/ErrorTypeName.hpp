#pragma once

#include <exception>
#include <string>

namespace orlune {

// The readable name of the error's dynamic type ("orlune::SqliteError"), for reasons that name
// an error of unknown kind. Never empty; never throws.
std::string errorTypeName(const std::exception& error) noexcept;

} // namespace orlune
