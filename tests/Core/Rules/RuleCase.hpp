#pragma once

#include <string>

namespace orlune::testing {

// One row of an engine's case table.
struct RuleCase {
    std::string input;
    std::string expected;
};

} // namespace orlune::testing
