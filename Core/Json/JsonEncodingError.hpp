#pragma once

#include <stdexcept>
#include <string>

namespace orlune {

// A value could not be written as JSON: one of its texts is not valid UTF-8.
class JsonEncodingError : public std::runtime_error {
public:
    explicit JsonEncodingError(const std::string& what)
        : std::runtime_error(what) {}
};

} // namespace orlune
