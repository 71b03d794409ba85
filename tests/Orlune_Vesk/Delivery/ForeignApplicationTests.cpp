// Delivery into applications nobody here wrote, installed from Debian: a GTK 3 entry (zenity),
// a Qt 5 editor (FeatherPad) and an X terminal (xterm), each read back by its own means (what
// zenity prints, the file FeatherPad saves, what the shell in xterm read from its terminal).
// The shortcut is held through a real passive grab while the take starts.

#include "Core/Async/Executor.hpp"
#include "OrluneFeatures/QuickDictation/InsertionDelivery.hpp"
#include "OrluneUI/Async/QtMainExecutor.hpp"
#include "Orlune_Vesk/Delivery/DesktopPasteboard.hpp"
#include "Orlune_Vesk/HotKey/X11HotKeyMonitor.hpp"
#include "tests/Orlune_Vesk/Support/DesktopTesting.hpp"
#include "tests/Support/Files/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

namespace orlune {
namespace {

using namespace desktoptest;
using Outcome = AutomaticTextInsertion::Outcome;
using Intent = AutomaticTextInsertion::Intent;
using Modifier = RecordingShortcut::Modifier;

bool installed(const char* program) {
    return !commandOutput(std::string("command -v ") + program).empty();
}

#define ORLUNE_REQUIRE_PROGRAM(program)                                                            \
    do {                                                                                           \
        if (!installed(program)) {                                                                 \
            if (servicesRequired()) {                                                              \
                FAIL() << program << " is missing: scripts/install-deps installs it";              \
            }                                                                                      \
            GTEST_SKIP() << program << " is not installed";                                        \
        }                                                                                          \
    } while (false)

std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

class ForeignApplicationTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!desktopAvailable()) {
            return;
        }
        resetFocus();
        main_ = std::make_unique<QtMainExecutor>();
        Executor::setMain(main_.get());
        grabber_ = X11KeyGrabber::connect();
        ASSERT_NE(grabber_, nullptr);
        desktop_ = DesktopAccess::system();
        desktop_->setHeldKeys(grabber_);
        shortcut_ = std::make_unique<X11HotKeyMonitor>(grabber_);
        // The start of a take: the capture begins while the shortcut is still down.
        shortcut_->setOnKeyDown(
            [this] { capture_ = spawn(*main_, DesktopPasteboard::Target::capture(desktop_)); });
        ASSERT_EQ(shortcut_->registerKey(49, {Modifier::control, Modifier::shift}).kind,
                  GlobalHotKeyMonitor::RegistrationResult::Kind::registered);
    }
    void TearDown() override {
        shortcut_.reset();
        if (desktopAvailable()) {
            resetFocus();
        }
        Executor::setMain(nullptr);
        main_.reset();
    }

    // Presses the shortcut, holds it a moment as a user does, and releases it; returns the
    // target the take captured.
    std::shared_ptr<DesktopPasteboard::Target> pressShortcut() {
        EXPECT_EQ(xdotool({"keydown", "ctrl+shift+space"}), 0);
        EXPECT_TRUE(spinUntil([&] { return capture_.valid(); }));
        spinFor(200ms);
        EXPECT_EQ(xdotool({"keyup", "ctrl+shift+space"}), 0);
        return finish(capture_);
    }

    Outcome deliver(const std::string& text, const std::shared_ptr<DesktopPasteboard::Target>& t) {
        return finish(spawn(*main_, InsertionDelivery::insertAndLog(text, t, Intent::automatic)));
    }

    std::unique_ptr<QtMainExecutor> main_;
    std::shared_ptr<X11KeyGrabber> grabber_;
    std::shared_ptr<DesktopAccess> desktop_;
    std::unique_ptr<X11HotKeyMonitor> shortcut_;
    Handle<std::shared_ptr<DesktopPasteboard::Target>> capture_;
};

// GTK 3 reports no focused object while the shortcut's grab is active; the capture waits for
// the release and finds the entry, so the text is inserted rather than pasted over the
// user's clipboard.
TEST_F(ForeignApplicationTest, AGtkEntryGetsTheTextFromTheShortcut) {
    ORLUNE_REQUIRE_DESKTOP();
    ORLUNE_REQUIRE_PROGRAM("zenity");
    ForeignWindow zenity("zenity", {"--entry", "--title=orlune-gtk", "--text=Dictate here"});
    ASSERT_TRUE(zenity.waitReady());
    spinFor(500ms);

    const auto target = pressShortcut();
    EXPECT_EQ(target->captured().application, zenity.pid());
    ASSERT_TRUE(target->captured().field.has_value()) << "no focused entry found";
    const Outcome outcome = deliver("Dictated into GTK", target);
    EXPECT_EQ(outcome, Outcome::inserted) << InsertionDelivery::name(outcome);

    ASSERT_EQ(xdotool({"key", "Return"}), 0);
    ASSERT_TRUE(spinUntil([&] { return !zenity.output(50ms).empty(); }));
    EXPECT_EQ(zenity.output().front(), "Dictated into GTK");
}

// A GTK application answers over a connection of its own, which libatspi opens when it first
// meets the application. Its answers must reach the accessibility thread while this thread
// runs its loop (Qt's, which also runs GLib's default context), and the connection must end
// there when the application quits: each round inserts and reads back, then closes the dialog.
TEST_F(ForeignApplicationTest, AGtkApplicationsOwnConnectionAnswersTheAccessibilityThread) {
    ORLUNE_REQUIRE_DESKTOP();
    ORLUNE_REQUIRE_PROGRAM("zenity");
    for (int round = 0; round < 4; ++round) {
        ForeignWindow zenity("zenity", {"--entry", "--title=orlune-gtk-" + std::to_string(round),
                                        "--text=Dictate here"});
        ASSERT_TRUE(zenity.waitReady()) << round;
        std::optional<AccessibleElement> field;
        ASSERT_TRUE(spinUntil([&] {
            field = finish(spawn(*main_, desktop_->focusedField(zenity.pid())));
            return field.has_value();
        })) << round;
        std::string typed;
        for (int i = 0; i < 10; ++i) {
            const std::string word = "w" + std::to_string(i);
            const auto inserted = finish(spawn(*main_, desktop_->insertText(*field, word)));
            ASSERT_TRUE(inserted.has_value()) << round << " " << i;
            EXPECT_TRUE(finish(spawn(*main_, desktop_->stillFocused(*field)))) << round << " " << i;
            EXPECT_TRUE(finish(
                spawn(*main_, desktop_->holdsText(*field, inserted->offset, inserted->text))))
                << round << " " << i;
            typed += inserted->text;
        }
        EXPECT_FALSE(desktop_->accessibilityStalled()) << round;
        field.reset();
        ASSERT_EQ(xdotool({"key", "Return"}), 0);
        ASSERT_TRUE(spinUntil([&] { return !zenity.output(50ms).empty(); })) << round;
        EXPECT_EQ(zenity.output().front(), typed) << round;
    }
}

// Qt's text editors report their viewport focused inside the focused editor; the editor is
// the field.
TEST_F(ForeignApplicationTest, AQt5EditorGetsTheTextFromTheShortcut) {
    ORLUNE_REQUIRE_DESKTOP();
    ORLUNE_REQUIRE_PROGRAM("featherpad");
    const testsupport::TempDirectory home("orlune-featherpad");
    const auto file = home.path() / "note.txt";
    std::ofstream(file).close();
    ForeignWindow editor(
        "featherpad", {"--standalone", file.string()},
        {{"HOME", home.path().string()}, {"XDG_CONFIG_HOME", (home.path() / "config").string()}});
    ASSERT_TRUE(editor.waitReady());
    spinFor(1s);

    const auto target = pressShortcut();
    EXPECT_EQ(target->captured().application, editor.pid());
    ASSERT_TRUE(target->captured().field.has_value()) << "no focused editor found";
    const Outcome outcome = deliver("Dictated into Qt five", target);
    EXPECT_EQ(outcome, Outcome::inserted) << InsertionDelivery::name(outcome);

    ASSERT_EQ(xdotool({"key", "ctrl+s"}), 0);
    // FeatherPad ends the file with a line break.
    EXPECT_TRUE(spinUntil([&] { return fileText(file) == "Dictated into Qt five\n"; }))
        << fileText(file);
}

// Firefox accepts the accessible insertion into a text area and changes nothing; the field is
// read back, so the paste follows, and the page's own script sees the text once.
TEST_F(ForeignApplicationTest, AFirefoxTextAreaGetsThePasteAfterItsInsertionChangedNothing) {
    ORLUNE_REQUIRE_DESKTOP();
    ORLUNE_REQUIRE_PROGRAM("firefox-esr");
    const testsupport::TempDirectory home("orlune-firefox");
    const auto firefox = firefoxWithTextArea(home.path());
    ASSERT_TRUE(firefox->waitReady());
    ASSERT_TRUE(waitForFirefoxPage(*firefox));

    const auto target = pressShortcut();
    ASSERT_TRUE(target->captured().field.has_value()) << "no focused text area found";
    const Outcome outcome = deliver("Dictated into Firefox", target);
    EXPECT_EQ(outcome, Outcome::inserted) << InsertionDelivery::name(outcome);
    EXPECT_TRUE(spinUntil([&] { return firefoxTextAreaValue(*firefox).has_value(); }));
    spinFor(500ms);
    EXPECT_EQ(firefoxTextAreaValue(*firefox), "Dictated into Firefox");
}

// xterm binds no key to the clipboard: Shift+Insert pastes its PRIMARY selection, which holds
// the text too. The shell inside reads exactly the dictation, no ^V.
TEST_F(ForeignApplicationTest, AnXtermGetsTheTextThroughShiftInsert) {
    ORLUNE_REQUIRE_DESKTOP();
    ORLUNE_REQUIRE_PROGRAM("xterm");
    const testsupport::TempDirectory home("orlune-xterm");
    const auto file = home.path() / "line.txt";
    ForeignWindow terminal("xterm",
                           {"-title", "orlune-xterm", "-e", "sh", "-c",
                            "IFS= read -r line; printf '%s' \"$line\" > " + file.string()});
    ASSERT_TRUE(terminal.waitReady());
    spinFor(500ms);
    // The user's own selection, which the paste borrows PRIMARY from.
    QGuiApplication::clipboard()->setText(QStringLiteral("the user's selection"),
                                          QClipboard::Selection);

    const auto target = pressShortcut();
    EXPECT_EQ(target->captured().pasteKeys.chord, PasteKeys::Chord::shiftInsert);
    EXPECT_EQ(target->captured().previousPrimary, "the user's selection");
    EXPECT_FALSE(target->captured().field.has_value());
    const Outcome outcome = deliver("ls -la in the terminal\n", target);
    EXPECT_EQ(outcome, Outcome::pasteSent) << InsertionDelivery::name(outcome);
    // No line break came with it: the line waits for the user's Return.
    spinFor(500ms);
    EXPECT_FALSE(std::filesystem::exists(file)) << "the paste ran the line";
    ASSERT_EQ(xdotool({"key", "Return"}), 0);
    EXPECT_TRUE(spinUntil([&] { return std::filesystem::exists(file); }));
    spinFor(200ms);
    EXPECT_EQ(fileText(file), "ls -la in the terminal");
    // PRIMARY holds the user's selection again once the terminal had the paste.
    EXPECT_TRUE(spinUntil([] {
        return QGuiApplication::clipboard()->text(QClipboard::Selection) ==
               QStringLiteral("the user's selection");
    }));
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "ls -la in the terminal");
}

} // namespace
} // namespace orlune
