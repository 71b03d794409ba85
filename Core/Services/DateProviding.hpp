#pragma once

#include "Core/Base/Date.hpp"

namespace orlune {

// The clock that callers stamping records read. Thread-safe; never fails.
class DateProviding {
public:
    virtual ~DateProviding() = default;

    virtual Date now() const = 0;
};

} // namespace orlune
