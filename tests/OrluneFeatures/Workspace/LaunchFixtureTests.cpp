// The launch fixture's vocabulary and queries; the process-wide fixture is always the empty one.

#include "OrluneFeatures/Workspace/LaunchFixture.hpp"

#include <gtest/gtest.h>

#include <set>

namespace orlune {
namespace {

using Flag = LaunchFixture::Flag;

TEST(LaunchFixtureTests, TheCurrentFixtureIsTheEmptyOneAndSaysNothing) {
    EXPECT_EQ(LaunchFixture::current(), LaunchFixture::none());
    // Goes through each flag, so a flag added later is covered without a change here.
    for (const Flag flag : allCases<Flag>()) {
        EXPECT_FALSE(LaunchFixture::current().contains(flag)) << rawValue(flag);
        EXPECT_FALSE(LaunchFixture::current().value(flag));
    }
    EXPECT_FALSE(LaunchFixture::current().settingsLanding());
    EXPECT_FALSE(LaunchFixture::current().capture());
}

TEST(LaunchFixtureTests, ArgumentSpellingsAreExactAndUnique) {
    // Fixes the size of the vocabulary: adding or removing a flag means changing this number too.
    EXPECT_EQ(allCases<Flag>().size(), 56U);
    EXPECT_EQ(LaunchFixture::argument(Flag::account), "-orluneAccount");
    EXPECT_EQ(LaunchFixture::argument(Flag::apiControls), "-orluneAPIControls");
    EXPECT_EQ(LaunchFixture::argument(Flag::hudStage), "-orluneHUDStage");
    EXPECT_EQ(LaunchFixture::flagForArgument("-orluneAccount"), Flag::account);
    // Nothing is trimmed or case-folded: a lower-case letter, a missing prefix, a trailing space
    // and an empty text each find no flag.
    for (const char* wrong : {"-orluneaccount", "account", "-orluneAccount ", ""}) {
        EXPECT_FALSE(LaunchFixture::flagForArgument(wrong)) << wrong;
    }
    std::set<std::string> spellings;
    for (const Flag flag : allCases<Flag>()) {
        // insert reports false for a spelling already in the set, so two flags sharing one
        // argument fail here. The next check takes each spelling back to its own flag.
        EXPECT_TRUE(spellings.insert(LaunchFixture::argument(flag)).second);
        EXPECT_EQ(LaunchFixture::flagForArgument(LaunchFixture::argument(flag)), flag);
    }
}

TEST(LaunchFixtureTests, AValueAloneCountsAsTheFlag) {
    LaunchFixture fixture;
    // Only the value is stored and the flag is not set separately, so contains has to look at the
    // values as well. The lookups by argument text must give the same answers.
    fixture.values[Flag::capture] = "matrix-a";
    EXPECT_TRUE(fixture.contains(Flag::capture));
    EXPECT_EQ(fixture.capture(), "matrix-a");
    EXPECT_TRUE(fixture.contains(std::string_view("-orluneCapture")));
    EXPECT_EQ(fixture.value(std::string_view("-orluneCapture")), "matrix-a");
    EXPECT_FALSE(fixture.contains(std::string_view("-orluneNothing")));
}

TEST(LaunchFixtureTests, FocusTakesOnlyItsSpelledRawValue) {
    // The enumerator's name is not its raw value: only the hyphenated spelling is accepted.
    EXPECT_FALSE(fromRaw<LaunchFixture::Focus>("primaryAction"));
    EXPECT_EQ(fromRaw<LaunchFixture::Focus>("primary-action"), LaunchFixture::Focus::primaryAction);
    EXPECT_EQ(fromRaw<LaunchFixture::Overlay>("hotkey-hud"), LaunchFixture::Overlay::hotKeyHUD);
}

} // namespace
} // namespace orlune
