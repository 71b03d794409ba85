#pragma once

#include "Core/Services/DateProviding.hpp"

namespace orlune {

// The system's wall clock. Stateless; any thread.
class SystemDateProvider final : public DateProviding {
public:
    // The current date and time at the moment of the call.
    Date now() const override { return Date::now(); }
};

} // namespace orlune
