#pragma once

#include "Core/Async/Task.hpp"

#include <string>

namespace orlune {

// A task that yields a text the caller has already computed; the rule stages do their work
// synchronously when `apply` is called and hand the result over this way.
inline Task<std::string> readyText(std::string text) {
    co_return text;
}

} // namespace orlune
