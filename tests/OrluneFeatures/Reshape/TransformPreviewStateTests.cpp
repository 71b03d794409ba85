/*
 * Checks the preview state as a plain value: two states are equal only when their case and what
 * they carry agree, and the accessors match the case. The equality checks are table-driven, with
 * each row giving two states and the expected answer, while a separate test covers the transform,
 * running and kind accessors.
 */
#include "OrluneFeatures/Reshape/TransformPreviewState.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace orlune {
namespace {

using State = TransformPreviewState;

const TextTransform kBullets = TextTransform::layout(TextLayout::bullets);
const TextTransform kNumbered = TextTransform::layout(TextLayout::numbered);
const GeneratedImage kImage{{1, 2, 3}, "image/png"};

// One row of the table. The name also becomes part of the test's name, so it must be unique and
// use only characters that GoogleTest accepts there, such as letters and digits.
struct EqualityCase {
    const char* name;
    State a;
    State b;
    bool equal;
};

class PreviewStateEquality : public ::testing::TestWithParam<EqualityCase> {};

// Compares in both directions, so an operator that looks at only one side's payload is caught.
TEST_P(PreviewStateEquality, ComparesCaseAndEveryPayload) {
    EXPECT_EQ(GetParam().a == GetParam().b, GetParam().equal);
    EXPECT_EQ(GetParam().b == GetParam().a, GetParam().equal);
}

// Unequal rows mostly differ in a single respect, to pin down which part was compared. For
// example, "setupKinds" has the same transform and message "m" on both sides and differs only in
// the kind of availability, and "otherLayout" differs only in the transform. The "idle" row also
// fixes that a default-constructed state is idle.
INSTANTIATE_TEST_SUITE_P(
    Cases, PreviewStateEquality,
    ::testing::Values(
        EqualityCase{"idle", State::idle(), State(), true},
        EqualityCase{"idleRunning", State::idle(), State::running(kBullets), false},
        EqualityCase{"sameText", State::finished(kBullets, TransformResult::text("x")),
                     State::finished(kBullets, TransformResult::text("x")), true},
        EqualityCase{"otherLayout", State::finished(kBullets, TransformResult::text("x")),
                     State::finished(kNumbered, TransformResult::text("x")), false},
        EqualityCase{"textImage", State::finished(kBullets, TransformResult::text("x")),
                     State::finished(kBullets, TransformResult::image(kImage)), false},
        EqualityCase{"sameImage", State::finished(kBullets, TransformResult::image(kImage)),
                     State::finished(kBullets, TransformResult::image(kImage)), true},
        EqualityCase{"failedMessage", State::failed(kBullets, "a"), State::failed(kBullets, "b"),
                     false},
        EqualityCase{
            "setupKinds", State::needsSetup(kBullets, TransformAvailability::needsTextEngine("m")),
            State::needsSetup(kBullets, TransformAvailability::needsImageProvider("m")), false},
        EqualityCase{"runningFailed", State::running(kBullets), State::failed(kBullets, ""), false},
        EqualityCase{"customPrompts", State::running(TextTransform::custom("a")),
                     State::running(TextTransform::custom("b")), false}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The transform is optional: idle yields nullopt, and the other four cases return the one they
// were built with.
TEST(PreviewState, TheTransformOfEveryCaseButIdleAndOnlyRunningRuns) {
    const std::vector<State> withTransform{
        State::running(kBullets), State::finished(kBullets, TransformResult::text("x")),
        State::failed(kBullets, "m"),
        State::needsSetup(kBullets, TransformAvailability::needsTextEngine("m"))};
    for (const State& state : withTransform) {
        EXPECT_EQ(state.transform(), kBullets);
        // Expected to be true for the first entry and false for the other three, without listing
        // that per case.
        EXPECT_EQ(state.isRunning(), state.kind() == State::Kind::running);
    }
    EXPECT_EQ(State::idle().transform(), std::nullopt);
    EXPECT_FALSE(State::idle().isRunning());
    EXPECT_EQ(State::idle().kind(), State::Kind::idle);
}

} // namespace
} // namespace orlune
