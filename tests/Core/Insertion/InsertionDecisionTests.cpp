#include "Core/Insertion/InsertionFocus.hpp"
#include "Core/Insertion/PasteAccessibilityGate.hpp"
#include "Core/Insertion/SetupProgress.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace orlune {
namespace {

TEST(InsertionFocus, IsSameTarget) {
    using Id = std::optional<int>;
    struct Case {
        const char* name;
        bool applicationMatches;
        Id capturedField, currentField, capturedWindow, currentWindow;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"nothing captured", true, {}, {}, {}, {}, true},
        {"application gone", false, {}, {}, {}, {}, false},
        {"same field", true, 1, 1, {}, {}, true},
        {"other field", true, 1, 2, 7, 7, false},
        {"field lost, windows match", true, 1, {}, 7, 7, false},
        {"same field, window changed", true, 1, 1, 7, 8, true},
        {"no field, same window", true, {}, 3, 7, 7, true},
        {"no field, window lost", true, {}, {}, 7, {}, false},
        {"no field, other window", true, {}, {}, 7, 8, false},
    };
    for (const Case& c : cases) {
        int comparisons = 0;
        const bool same = InsertionFocus::isSameTarget(
            c.applicationMatches, c.capturedField, c.currentField, c.capturedWindow,
            c.currentWindow, [&comparisons](int a, int b) {
                ++comparisons;
                return a == b;
            });
        EXPECT_EQ(same, c.expected) << c.name;
        EXPECT_LE(comparisons, 1) << c.name;
    }
}

TEST(PasteAccessibilityGate, DecideAndTexts) {
    EXPECT_EQ(PasteAccessibilityGate::decide(true), PasteAccessibilityGate::Outcome::paste);
    EXPECT_EQ(PasteAccessibilityGate::decide(false),
              PasteAccessibilityGate::Outcome::needsAccessibility);
    EXPECT_EQ(PasteAccessibilityGate::message(),
              "Turn on assistive technologies in the system settings ▸ Accessibility to paste "
              "dictation into other apps automatically. Already on? The session may have started "
              "before it was turned on: sign out and back in. Your text is already copied — paste "
              "it with Ctrl+V.");
    const auto command = PasteAccessibilityGate::settingsCommand();
    ASSERT_EQ(command.size(), 2U);
    EXPECT_EQ(command[0], "gnome-control-center");
}

TEST(SetupProgress, Counts) {
    using S = SetupStepState;
    const SetupProgress half(S::done, S::pending);
    EXPECT_EQ(half.summary(), "1 of 2");
    EXPECT_FALSE(half.isComplete());
    EXPECT_TRUE(half.hasRemainingSteps());

    const SetupProgress empty(std::vector<S>{});
    EXPECT_FALSE(empty.isComplete());
    EXPECT_FALSE(empty.hasRemainingSteps());
    EXPECT_EQ(empty.summary(), "0 of 0");

    const SetupProgress finished({S::done, S::done, S::done});
    EXPECT_TRUE(finished.isComplete());
    EXPECT_EQ(finished.completedCount(), 3U);

    const SetupProgress running(S::inProgress, S::done);
    EXPECT_FALSE(running.isComplete());
    EXPECT_EQ(running.summary(), "1 of 2");
    EXPECT_EQ(running, SetupProgress(std::vector<S>{S::inProgress, S::done}));
    EXPECT_NE(running, half);
}

} // namespace
} // namespace orlune
