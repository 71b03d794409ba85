#include "Orlune_Vesk/HotKey/X11KeyGrabber.hpp"
#include "Orlune_Vesk/HotKey/X11KeyTable.hpp"
#include "tests/Orlune_Vesk/Support/DesktopTesting.hpp"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <set>

namespace orlune {
namespace {

using Modifier = RecordingShortcut::Modifier;

// The keys the shortcut recorder names specially; each must be grabbable.
constexpr std::uint32_t kSpecialKeys[] = {49,  36,  48,  51,  117, 115, 119, 116, 121,
                                          123, 124, 126, 125, 122, 120, 99,  118, 96,
                                          97,  98,  100, 101, 109, 103, 111};

TEST(X11KeyTable, CoversEveryKeyTheRecorderNamesAndEveryLetterAndDigit) {
    for (const std::uint32_t code : kSpecialKeys) {
        EXPECT_TRUE(X11KeyTable::keysym(code).has_value()) << code;
    }
    for (std::uint32_t sym = XK_a; sym <= XK_z; ++sym) {
        EXPECT_TRUE(X11KeyTable::keyCode(sym).has_value()) << sym;
    }
    for (std::uint32_t sym = XK_0; sym <= XK_9; ++sym) {
        EXPECT_TRUE(X11KeyTable::keyCode(sym).has_value()) << sym;
    }
    EXPECT_EQ(X11KeyTable::keysym(49), XK_space);
    EXPECT_EQ(X11KeyTable::keysym(X11KeyTable::kEscapeKeyCode), XK_Escape);
    EXPECT_EQ(X11KeyTable::keysym(0), XK_a);
    EXPECT_FALSE(X11KeyTable::keysym(250).has_value());
}

TEST(X11KeyTable, KeyCodesAndKeysymsMapOneToOneBothWays) {
    std::set<std::uint32_t> codes;
    std::set<std::uint32_t> syms;
    for (const auto& entry : X11KeyTable::entries()) {
        EXPECT_TRUE(codes.insert(entry.keyCode).second) << entry.keyCode;
        EXPECT_TRUE(syms.insert(entry.keysym).second) << entry.keysym;
        EXPECT_EQ(X11KeyTable::keyCode(entry.keysym), entry.keyCode);
    }
    // The recorder sees upper-case letters with Shift held: the same key.
    EXPECT_EQ(X11KeyTable::keyCode(XK_A), X11KeyTable::keyCode(XK_a));
}

TEST(X11KeyTable, ModifiersMapToTheX11Masks) {
    EXPECT_EQ(X11KeyTable::modifierMask({Modifier::command}), X11KeyTable::kMod4Mask);
    EXPECT_EQ(X11KeyTable::modifierMask({Modifier::option}), X11KeyTable::kMod1Mask);
    EXPECT_EQ(X11KeyTable::modifierMask({Modifier::control}), X11KeyTable::kControlMask);
    EXPECT_EQ(X11KeyTable::modifierMask({Modifier::shift}), X11KeyTable::kShiftMask);
    EXPECT_EQ(X11KeyTable::modifierMask(
                  {Modifier::command, Modifier::option, Modifier::control, Modifier::shift}),
              0x4d);
    EXPECT_EQ(X11KeyTable::modifierMask({}), 0);
}

TEST(X11KeyTable, ShortcutsReadWithLinuxNames) {
    EXPECT_EQ(RecordingShortcut::defaultShortcut().displayText(), "Ctrl+Shift+Space");
    EXPECT_EQ(RecordingShortcut(40, {Modifier::command, Modifier::option}, "K").displayText(),
              "Super+Alt+K");
}

TEST(X11KeyTable, EveryKeyOfTheTableIsOnTheServersKeyboard) {
    ORLUNE_REQUIRE_DESKTOP();
    const auto grabber = X11KeyGrabber::connect();
    ASSERT_NE(grabber, nullptr);
    EXPECT_TRUE(grabber->detectableAutoRepeat());
    for (const auto& entry : X11KeyTable::entries()) {
        EXPECT_TRUE(grabber->keycodeFor(entry.keysym).has_value()) << "key code " << entry.keyCode;
    }
}

} // namespace
} // namespace orlune
