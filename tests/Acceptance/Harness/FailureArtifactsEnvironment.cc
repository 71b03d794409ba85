// Every acceptance test executable saves a failing test's screenshot, accessibility tree and
// program output (see FailureArtifacts.hpp).

#include "tests/Acceptance/Harness/FailureArtifacts.hpp"

#include <gtest/gtest.h>

namespace {

class FailureArtifactsEnvironment final : public testing::Environment {
public:
    void SetUp() override { orlune::acceptance::failureartifacts::install(); }
};

[[maybe_unused]] testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new FailureArtifactsEnvironment);

} // namespace
