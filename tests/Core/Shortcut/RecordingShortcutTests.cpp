/*
 * Checks how key events turn into recording actions, and how a shortcut is validated, shown,
 * compared and converted to and from JSON. Two parameterized tables drive the reducer and the
 * validity and display checks, while single tests cover the default shortcut, hashing, enum names
 * and decoding errors. The cases share no mutable state, so they can run in any order. Many
 * expectations are exact strings, so a change of wording, separator or field order fails here.
 */
#include "Core/Json/JsonCoding.hpp"
#include "Core/Json/JsonDecodingError.hpp"
#include "Core/Shortcut/RecordingShortcut.hpp"
#include "Core/Shortcut/RecordingTriggerMode.hpp"
#include "Core/Shortcut/RecordingTriggerReducer.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace orlune {
namespace {

using Modifier = RecordingShortcut::Modifier;
using Action = RecordingTriggerAction;
using Event = RecordingTriggerKeyEvent;
using Mode = RecordingTriggerMode;

// One row of the reducer's table: the mode, the key event and whether a recording is running are
// the whole input, and expected is the action that must come back.
struct ReducerCase {
    Mode mode;
    Event event;
    bool isRecording;
    Action expected;
};

class TriggerReducer : public ::testing::TestWithParam<ReducerCase> {};

TEST_P(TriggerReducer, FollowsTheTable) {
    const auto& c = GetParam();
    EXPECT_EQ(RecordingTriggerReducer::action(c.mode, c.event, c.isRecording), c.expected);
}

// Covers all 2 x 2 x 2 = 8 input combinations. Toggle acts on key down alone, so releasing the key
// does nothing. Hold starts on key down and stops on key up; a further key down while recording
// gives none, so it neither restarts nor stops the recording.
INSTANTIATE_TEST_SUITE_P(
    Table, TriggerReducer,
    ::testing::Values(ReducerCase{Mode::toggle, Event::keyDown, false, Action::start},
                      ReducerCase{Mode::toggle, Event::keyDown, true, Action::stop},
                      ReducerCase{Mode::toggle, Event::keyUp, false, Action::none},
                      ReducerCase{Mode::toggle, Event::keyUp, true, Action::none},
                      ReducerCase{Mode::hold, Event::keyDown, false, Action::start},
                      ReducerCase{Mode::hold, Event::keyDown, true, Action::none},
                      ReducerCase{Mode::hold, Event::keyUp, false, Action::none},
                      ReducerCase{Mode::hold, Event::keyUp, true, Action::stop}));

// One row of the display table. The name is used as the test's suffix, so it must be unique and
// hold only characters GoogleTest accepts in a test name.
struct ShortcutCase {
    const char* name;
    RecordingShortcut::Modifiers modifiers;
    const char* key;
    bool valid;
    const char* display;
};

class ShortcutText : public ::testing::TestWithParam<ShortcutCase> {};

TEST_P(ShortcutText, ValidityAndDisplay) {
    const auto& c = GetParam();
    // Every row uses key code 0, so the rows expected to be valid also show that 0 does not make a
    // shortcut invalid.
    const RecordingShortcut shortcut(0, c.modifiers, c.key);
    EXPECT_EQ(shortcut.isValid(), c.valid);
    EXPECT_EQ(shortcut.displayText(), c.display);
}

// A valid row has a modifier other than shift and a key that is not blank after trimming. The
// display order is fixed as Super, Alt, Ctrl, Shift, then the key, whatever order the modifiers
// are listed in: {shift, option} with "A" gives "Alt+Shift+A". A blank key adds no trailing plus
// sign, so control with " \n " gives just "Ctrl".
INSTANTIATE_TEST_SUITE_P(
    Table, ShortcutText,
    ::testing::Values(
        ShortcutCase{"shiftAlone", {Modifier::shift}, "A", false, "Shift+A"},
        ShortcutCase{"shiftOption", {Modifier::shift, Modifier::option}, "A", true, "Alt+Shift+A"},
        ShortcutCase{"commandEmptyKey", {Modifier::command}, "", false, "Super"},
        ShortcutCase{"controlAlone", {Modifier::control}, "K", true, "Ctrl+K"},
        ShortcutCase{"allFour",
                     {Modifier::shift, Modifier::control, Modifier::option, Modifier::command},
                     "K",
                     true,
                     "Super+Alt+Ctrl+Shift+K"},
        ShortcutCase{"noModifier", {}, "F5", false, "F5"},
        ShortcutCase{"trimmedKey", {Modifier::control}, " \t Space\n", true, "Ctrl+Space"},
        ShortcutCase{"blankKey", {Modifier::control}, " \n ", false, "Ctrl"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(RecordingShortcut, DefaultIsControlShiftSpace) {
    const auto& d = RecordingShortcut::defaultShortcut();
    EXPECT_EQ(d.keyCode(), 49u);
    EXPECT_EQ(d.modifiers(), (RecordingShortcut::Modifiers{Modifier::control, Modifier::shift}));
    EXPECT_EQ(d.key(), "Space");
    EXPECT_TRUE(d.isValid());
    EXPECT_EQ(d.displayText(), "Ctrl+Shift+Space");
}

TEST(RecordingShortcut, EqualityAndHashIgnoreModifierOrder) {
    const RecordingShortcut a(12, {Modifier::command, Modifier::shift, Modifier::option}, "Q");
    const RecordingShortcut b(12, {Modifier::option, Modifier::command, Modifier::shift}, "Q");
    EXPECT_EQ(a, b);
    // Equal shortcuts must hash alike, or unordered containers would fail to find one by the
    // other.
    EXPECT_EQ(std::hash<RecordingShortcut>{}(a), std::hash<RecordingShortcut>{}(b));
    // From here each comparison changes one field (key code, modifiers, key), which shows that all
    // three take part in equality.
    EXPECT_NE(a, RecordingShortcut(13, a.modifiers(), "Q"));
    EXPECT_NE(a, RecordingShortcut(12, {Modifier::command}, "Q"));
    EXPECT_NE(a, RecordingShortcut(12, a.modifiers(), "W"));
}

TEST(RecordingShortcut, ModifierRawValuesAndSymbols) {
    EXPECT_EQ(rawValue(Modifier::control), "control");
    EXPECT_EQ(rawValue(Modifier::command), "command");
    EXPECT_EQ(fromRaw<Modifier>("option"), Modifier::option);
    // Raw names are matched with their case, so "Shift" is unknown although "shift" is a modifier.
    EXPECT_EQ(fromRaw<Modifier>("Shift"), std::nullopt);
    // This order differs from the one used for display, which puts command first.
    EXPECT_EQ(allCases<Modifier>(), (std::array{Modifier::control, Modifier::option,
                                                Modifier::shift, Modifier::command}));
    EXPECT_EQ(RecordingShortcut::symbol(Modifier::shift), "Shift");
}

TEST(RecordingShortcut, JsonRoundTrip) {
    const RecordingShortcut shortcut(0x31, {Modifier::option, Modifier::command}, "Space");
    const Json json = toJson(shortcut);
    // Comparing the dumped text fixes the field names and their order as well as the values. 0x31
    // is written as decimal 49.
    EXPECT_EQ(json.dump(), R"({"keyCode":49,"modifiers":["option","command"],"key":"Space"})");
    EXPECT_EQ(fromJson<RecordingShortcut>(json), shortcut);
}

TEST(RecordingShortcut, DecodesRepeatedModifiersOnceAndKeepsKeyUntrimmed) {
    // The second "shift" collapses into the first, and the listed order does not matter, so the
    // result equals the default shortcut.
    EXPECT_EQ(decodeJsonText<RecordingShortcut>(
                  R"({"keyCode":49,"modifiers":["shift","control","shift"],"key":"Space"})"),
              RecordingShortcut::defaultShortcut());
    const auto raw =
        decodeJsonText<RecordingShortcut>(R"({"keyCode":1,"modifiers":[],"key":" A "})");
    // Decoding keeps the spaces; trimming is applied for display and validity, not to the stored
    // key.
    EXPECT_EQ(raw.key(), " A ");
    // Decoding accepts a shortcut that cannot be used, here one without modifiers, so callers must
    // check isValid() themselves.
    EXPECT_FALSE(raw.isValid());
}

TEST(RecordingShortcut, DecodingFailures) {
    // The first three texts each lack one field. The others hold an unknown modifier, a negative
    // key code, a key code given as text, and modifiers given as a text instead of an array.
    for (const char* text : {
             R"({"modifiers":["shift"],"key":"A"})",
             R"({"keyCode":1,"key":"A"})",
             R"({"keyCode":1,"modifiers":["shift"]})",
             R"({"keyCode":1,"modifiers":["hyper"],"key":"A"})",
             R"({"keyCode":-1,"modifiers":[],"key":"A"})",
             R"({"keyCode":"49","modifiers":[],"key":"A"})",
             R"({"keyCode":1,"modifiers":"shift","key":"A"})",
         }) {
        EXPECT_THROW(decodeJsonText<RecordingShortcut>(text), JsonDecodingError) << text;
    }
}

TEST(RecordingTriggerMode, RawValuesAndTitles) {
    EXPECT_EQ(allCases<Mode>(), (std::array{Mode::toggle, Mode::hold}));
    EXPECT_EQ(rawValue(Mode::hold), "hold");
    EXPECT_EQ(fromRaw<Mode>("toggle"), Mode::toggle);
    EXPECT_EQ(title(Mode::toggle), "Toggle (press to start / stop)");
    EXPECT_EQ(title(Mode::hold), "Hold to record (push-to-talk)");
}

} // namespace
} // namespace orlune
