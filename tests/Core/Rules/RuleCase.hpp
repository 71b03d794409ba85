#pragma once

#include <string>

namespace orlune::testsupport {

// One row of an engine's case table.
struct RuleCase {
    std::string input;
    std::string expected;
};

} // namespace orlune::testsupport
