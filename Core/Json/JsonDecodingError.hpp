#pragma once

#include <stdexcept>
#include <string>

namespace orlune {

// A JSON value did not match the record it was decoded as: a missing required key, a value of
// the wrong kind, or a text outside an enumeration. The whole record fails.
class JsonDecodingError : public std::runtime_error {
public:
    explicit JsonDecodingError(const std::string& what)
        : std::runtime_error(what) {}
};

} // namespace orlune
