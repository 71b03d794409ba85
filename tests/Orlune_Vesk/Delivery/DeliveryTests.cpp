// Delivery into another application for real: the test window program on the private X
// server, AT-SPI through the private accessibility bus, the XTest paste, and the clipboard
// held by this process (the target pulls it from this loop while it pastes). What the outcome
// says is checked against what the field holds.

#include "Core/Async/Executor.hpp"
#include "Core/Log/LogCapture.hpp"
#include "OrluneFeatures/QuickDictation/InsertionDelivery.hpp"
#include "OrluneUI/Async/QtMainExecutor.hpp"
#include "Orlune_Vesk/Delivery/DesktopPasteboard.hpp"
#include "tests/Orlune_Vesk/Support/DesktopTesting.hpp"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>
#include <csignal>

namespace orlune {
namespace {

using namespace desktoptest;
using Outcome = AutomaticTextInsertion::Outcome;
using Intent = AutomaticTextInsertion::Intent;

class DeliveryTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!desktopAvailable()) {
            return;
        }
        main_ = std::make_unique<QtMainExecutor>();
        Executor::setMain(main_.get());
        desktop_ = DesktopAccess::system();
        ASSERT_NE(desktop_->x11(), nullptr);
        // Starts every case from a known clipboard.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    }
    void TearDown() override {
        if (desktopAvailable()) {
            resetFocus();
        }
        Executor::setMain(nullptr);
        main_.reset();
    }

    // Waits until the window's field is the focused accessible of its application.
    bool waitAccessible(const TextWindow& window) {
        return spinUntil(
            [&] { return finish(spawn(*main_, desktop_->focusedField(window.pid()))).has_value(); },
            20s);
    }

    std::optional<X11Desktop::Window> frontWindow() {
        return finish(spawn(*main_, desktop_->frontWindow())).window;
    }

    std::shared_ptr<DesktopPasteboard::Target> capture() {
        return finish(spawn(*main_, DesktopPasteboard::Target::capture(desktop_)));
    }

    Outcome deliver(const std::string& text, const std::shared_ptr<DesktopPasteboard::Target>& t,
                    Intent intent = Intent::automatic) {
        return finish(spawn(*main_, InsertionDelivery::insertAndLog(text, t, intent)));
    }

    static std::string clipboardText() {
        return QGuiApplication::clipboard()->text().toStdString();
    }

    std::unique_ptr<QtMainExecutor> main_;
    std::shared_ptr<DesktopAccess> desktop_;
};

TEST_F(DeliveryTest, InsertsIntoTheFocusedFieldThroughAccessibility) {
    ORLUNE_REQUIRE_DESKTOP();
    TextWindow window({.title = "accessible", .accessible = true});
    ASSERT_TRUE(window.waitReady());
    ASSERT_TRUE(waitAccessible(window));
    EXPECT_TRUE(desktop_->x11()->hasXTest());
    EXPECT_TRUE(finish(spawn(*main_, desktop_->accessibilityEnabled())));
    ASSERT_TRUE(desktop_->isTrusted());

    DesktopPasteboard pasteboard(desktop_);
    const auto captured = finish(spawn(*main_, pasteboard.captureFocusedTarget()));
    const auto target = std::dynamic_pointer_cast<DesktopPasteboard::Target>(captured);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->applicationName(), "orlune-test-text-window");
    EXPECT_TRUE(target->acceptsExplicitPaste());
    EXPECT_EQ(target->captured().application, window.pid());
    EXPECT_EQ(target->captured().window, window.windowId());
    ASSERT_TRUE(target->captured().field.has_value());

    LogCapture log;
    EXPECT_EQ(deliver("Hello from Orlune", target), Outcome::inserted);
    EXPECT_TRUE(window.waitForText("Hello from Orlune"));
    EXPECT_EQ(clipboardText(), "Hello from Orlune");
    // One line: the count and the outcome, never the text.
    const auto lines = log.records("insertion");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].message.find("17 chars for "), std::string::npos);
    EXPECT_NE(lines[0].message.find(": inserted"), std::string::npos);
    EXPECT_EQ(lines[0].message.find("Hello"), std::string::npos);
}

TEST_F(DeliveryTest, PastesIntoTheWindowWhenItExposesNoAccessibleFocus) {
    ORLUNE_REQUIRE_DESKTOP();
    TextWindow window({.title = "plain", .accessible = false});
    ASSERT_TRUE(window.waitReady());

    const auto target = capture();
    EXPECT_EQ(target->captured().window, window.windowId());
    EXPECT_FALSE(target->captured().field.has_value());

    EXPECT_EQ(deliver("pasted words", target), Outcome::pasteSent);
    EXPECT_TRUE(window.waitForText("pasted words"));
    EXPECT_EQ(clipboardText(), "pasted words");
    // Only plain text goes on the clipboard.
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    EXPECT_FALSE(mime->hasHtml());
}

TEST_F(DeliveryTest, AFocusChangeBeforeThePasteBlocksIt) {
    ORLUNE_REQUIRE_DESKTOP();
    TextWindow first({.title = "first", .accessible = false});
    ASSERT_TRUE(first.waitReady());
    TextWindow second({.title = "second", .accessible = false});
    ASSERT_TRUE(second.waitReady());
    first.focus();
    ASSERT_TRUE(spinUntil([&] { return frontWindow() == first.windowId(); }));

    const auto target = capture();
    EXPECT_EQ(target->captured().window, first.windowId());
    // The user moved on while the take was being transcribed.
    second.focus();
    ASSERT_TRUE(spinUntil([&] { return frontWindow() == second.windowId(); }));

    EXPECT_EQ(deliver("not for you", target), Outcome::targetUnavailable);
    // Nothing was typed anywhere; the text waits on the clipboard.
    spinFor(500ms);
    first.poll();
    second.poll();
    EXPECT_EQ(first.text(), "");
    EXPECT_EQ(second.text(), "");
    EXPECT_EQ(clipboardText(), "not for you");
}

TEST_F(DeliveryTest, AFocusChangeToAnotherFieldBlocksTheInsertion) {
    ORLUNE_REQUIRE_DESKTOP();
    TextWindow first({.title = "first-accessible", .accessible = true});
    ASSERT_TRUE(first.waitReady());
    ASSERT_TRUE(waitAccessible(first));
    const auto target = capture();
    ASSERT_TRUE(target->captured().field.has_value());

    TextWindow second({.title = "second-accessible", .accessible = true});
    ASSERT_TRUE(second.waitReady());
    second.focus();
    ASSERT_TRUE(spinUntil([&] { return frontWindow() == second.windowId(); }));

    EXPECT_EQ(deliver("stay put", target), Outcome::targetUnavailable);
    spinFor(300ms);
    first.poll();
    second.poll();
    EXPECT_EQ(first.text(), "");
    EXPECT_EQ(second.text(), "");
    EXPECT_EQ(clipboardText(), "stay put");
}

TEST_F(DeliveryTest, AnExplicitPasteBringsTheTargetBack) {
    ORLUNE_REQUIRE_DESKTOP();
    TextWindow first({.title = "first-explicit", .accessible = false});
    ASSERT_TRUE(first.waitReady());
    TextWindow second({.title = "second-explicit", .accessible = false});
    ASSERT_TRUE(second.waitReady());
    first.focus();
    ASSERT_TRUE(spinUntil([&] { return frontWindow() == first.windowId(); }));
    const auto target = capture();
    second.focus();
    ASSERT_TRUE(spinUntil([&] { return frontWindow() == second.windowId(); }));

    EXPECT_EQ(deliver("asked for", target, Intent::explicitPaste), Outcome::pasteSent);
    EXPECT_TRUE(first.waitForText("asked for"));
    second.poll();
    EXPECT_EQ(second.text(), "");
}

TEST_F(DeliveryTest, NothingInFrontHasNoTargetButTheClipboardHoldsTheText) {
    ORLUNE_REQUIRE_DESKTOP();
    // The focus on nothing (None).
    xdotool({"windowfocus", "0"});
    auto shared = std::make_shared<DesktopPasteboard::Target>(
        desktop_, DesktopPasteboard::Target::Captured{});
    EXPECT_FALSE(finish(spawn(*main_, shared->isFocusUnchanged())));
    EXPECT_FALSE(finish(spawn(*main_, shared->hasTarget())));
    LogCapture log;
    EXPECT_EQ(deliver("nowhere", shared), Outcome::targetUnavailable);
    EXPECT_EQ(clipboardText(), "nowhere");
    const auto lines = log.records("insertion");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].message, "7 chars for unavailable app: targetUnavailable");
}

TEST_F(DeliveryTest, ThisProcessIsNeverATarget) {
    ORLUNE_REQUIRE_DESKTOP();
    DesktopPasteboard::Target::Captured self;
    self.application = ::getpid();
    const auto target = std::make_shared<DesktopPasteboard::Target>(desktop_, self);
    EXPECT_FALSE(finish(spawn(*main_, target->isFocusUnchanged())));
    EXPECT_FALSE(target->acceptsExplicitPaste());
    EXPECT_FALSE(finish(spawn(*main_, desktop_->focusedField(::getpid()))).has_value());
}

// An application that accepts the accessible insertion and changes nothing (Firefox's text
// areas do) gets the paste, and the text read back from the field counts it.
TEST_F(DeliveryTest, AnInsertionTheFieldIgnoredFallsThroughToAPasteThatIsReadBack) {
    ORLUNE_REQUIRE_DESKTOP();
    TextWindow window({.title = "ignoring", .accessible = true, .ignoresInsertion = true});
    ASSERT_TRUE(window.waitReady());
    ASSERT_TRUE(waitAccessible(window));
    const auto target = capture();
    ASSERT_TRUE(target->captured().field.has_value());

    EXPECT_FALSE(finish(spawn(*main_, target->insertDirectly("only once"))));
    EXPECT_EQ(deliver("only once", target), Outcome::inserted);
    EXPECT_TRUE(window.waitForText("only once"));
    spinFor(300ms);
    window.poll();
    EXPECT_EQ(window.text(), "only once") << "pasted once, not twice";
}

// A busy application shows a paste seconds after its keys (it fetches the clipboard from this
// loop first); the read-back waits for it instead of calling the text lost.
TEST_F(DeliveryTest, APasteThatShowsLateIsStillReadBack) {
    ORLUNE_REQUIRE_DESKTOP();
    TextWindow window(
        {.title = "late", .accessible = true, .ignoresInsertion = true, .pasteDelay = 3s});
    ASSERT_TRUE(window.waitReady());
    ASSERT_TRUE(waitAccessible(window));
    const auto target = capture();
    ASSERT_TRUE(target->captured().field.has_value());

    const Outcome outcome = deliver("shown late", target);
    EXPECT_EQ(outcome, Outcome::inserted) << InsertionDelivery::name(outcome);
    EXPECT_TRUE(window.waitForText("shown late"));
}

// A readable field that takes neither the insertion nor the paste: the text is on the
// clipboard, and the outcome says so instead of "Inserted" or "Paste sent".
TEST_F(DeliveryTest, AReadableFieldThatTookNothingIsNotReportedAsDelivered) {
    ORLUNE_REQUIRE_DESKTOP();
    TextWindow window(
        {.title = "refusing", .accessible = true, .ignoresInsertion = true, .readOnly = true});
    ASSERT_TRUE(window.waitReady());
    ASSERT_TRUE(waitAccessible(window));
    const auto target = capture();
    ASSERT_TRUE(target->captured().field.has_value());

    EXPECT_EQ(deliver("went nowhere", target), Outcome::targetUnavailable);
    window.poll();
    EXPECT_EQ(window.text(), "");
    EXPECT_EQ(clipboardText(), "went nowhere");
}

// Sets the accessibility bus's IsEnabled, as the desktop's settings do.
void setAccessibilityBus(bool enabled) {
    std::vector<char*> argv;
    std::vector<std::string> args{
        "gdbus",           "call",         "--session",
        "--dest",          "org.a11y.Bus", "--object-path",
        "/org/a11y/bus",   "--method",     "org.freedesktop.DBus.Properties.Set",
        "org.a11y.Status", "IsEnabled",    enabled ? "<true>" : "<false>"};
    std::string command;
    for (const std::string& a : args) {
        command += "'" + a + "' ";
    }
    ASSERT_EQ(std::system((command + ">/dev/null").c_str()), 0);
}

// A fresh desktop has the accessibility bus switched off; the paste needs none of it.
TEST_F(DeliveryTest, WithTheAccessibilityBusOffThePasteStillArrives) {
    ORLUNE_REQUIRE_DESKTOP();
    TextWindow window({.title = "bus-off", .accessible = true});
    ASSERT_TRUE(window.waitReady());
    setAccessibilityBus(false);
    struct Restore {
        ~Restore() { setAccessibilityBus(true); }
    } restore;
    EXPECT_FALSE(finish(spawn(*main_, desktop_->accessibilityEnabled())));
    EXPECT_TRUE(desktop_->isTrusted());

    const auto target = capture();
    EXPECT_EQ(target->captured().window, window.windowId());
    EXPECT_FALSE(target->captured().field.has_value()) << "no AT-SPI while the bus is off";
    EXPECT_EQ(deliver("no bus needed", target), Outcome::pasteSent);
    EXPECT_TRUE(window.waitForText("no bus needed"));
}

// An application that stops answering (here stopped outright) costs delivery a time-out on
// the accessibility thread; this loop keeps running, so the clipboard and the shortcut stay
// served, and the frozen field is not reported as delivered.
TEST_F(DeliveryTest, AFrozenApplicationNeverStopsThisLoop) {
    ORLUNE_REQUIRE_DESKTOP();
    TextWindow window({.title = "frozen", .accessible = true});
    ASSERT_TRUE(window.waitReady());
    ASSERT_TRUE(waitAccessible(window));
    const auto target = capture();
    ASSERT_TRUE(target->captured().field.has_value());

    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(10);
    ASSERT_EQ(::kill(window.pid(), SIGSTOP), 0);
    const auto started = std::chrono::steady_clock::now();
    const Outcome outcome = deliver("frozen out", target);
    const auto took = std::chrono::steady_clock::now() - started;
    ::kill(window.pid(), SIGCONT);
    timer.stop();

    EXPECT_EQ(outcome, Outcome::targetUnavailable);
    // The delivery waited out libatspi's time-out; the loop went on meanwhile.
    EXPECT_GE(took, 1s);
    EXPECT_GT(ticks, 30) << "the loop was blocked";
    EXPECT_EQ(clipboardText(), "frozen out");
}

// A dictation added after what the field holds gets the blank a typist would type, read from
// the field, whether it goes in through the accessibility bus or through a paste that is read
// back; the clipboard keeps the dictation itself.
TEST_F(DeliveryTest, ADictationAfterAWordGetsOneSeparatingSpace) {
    ORLUNE_REQUIRE_DESKTOP();
    struct Case {
        const char* name;
        bool ignoresInsertion;
        const char* typed;
        Outcome outcome;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"inserted after a sentence", false, "Hello world.", Outcome::inserted,
         "Hello world. so for what he does"},
        {"inserted after a blank", false, "Hello ", Outcome::inserted, "Hello so for what he does"},
        {"pasted after a word", true, "actual of", Outcome::inserted,
         "actual of so for what he does"},
        {"pasted after a bracket", true, "note (", Outcome::inserted, "note (so for what he does"},
    };
    for (const Case& c : cases) {
        TextWindow window(
            {.title = c.name, .accessible = true, .ignoresInsertion = c.ignoresInsertion});
        ASSERT_TRUE(window.waitReady()) << c.name;
        ASSERT_TRUE(waitAccessible(window)) << c.name;
        ASSERT_EQ(xdotool({"type", "--delay", "0", c.typed}), 0);
        ASSERT_TRUE(window.waitForText(c.typed)) << c.name;
        const auto target = capture();
        ASSERT_TRUE(target->captured().field.has_value()) << c.name;
        EXPECT_EQ(deliver("so for what he does", target), c.outcome) << c.name;
        EXPECT_TRUE(window.waitForText(c.expected)) << c.name << ": " << window.text();
        EXPECT_EQ(clipboardText(), "so for what he does") << c.name;
    }
}

// libatspi answers on its own thread while Qt's D-Bus is busy on this one: insertions one after
// another, each read back, with this thread calling the bus all the while. Under the
// sanitizers a race in libdbus's shared state shows here.
TEST_F(DeliveryTest, InsertionsOnTheAccessibilityThreadBesideThisThreadsBusCalls) {
    ORLUNE_REQUIRE_DESKTOP();
    TextWindow window({.title = "threads", .accessible = true});
    ASSERT_TRUE(window.waitReady());
    ASSERT_TRUE(waitAccessible(window));
    const std::optional<AccessibleElement> field =
        finish(spawn(*main_, desktop_->focusedField(window.pid())));
    ASSERT_TRUE(field.has_value());

    int calls = 0;
    QTimer busy;
    QObject::connect(&busy, &QTimer::timeout, [&calls] {
        // Blocking calls on this thread's connections, the session bus and the bus daemon.
        QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
        if (bus != nullptr && bus->isServiceRegistered(QStringLiteral("org.a11y.Bus"))) {
            ++calls;
        }
    });
    busy.start(0);
    int held = 0;
    constexpr int kInsertions = 60;
    for (int i = 0; i < kInsertions; ++i) {
        const auto inserted =
            finish(spawn(*main_, desktop_->insertText(*field, "w" + std::to_string(i))));
        ASSERT_TRUE(inserted.has_value()) << i;
        if (finish(spawn(*main_, desktop_->holdsText(*field, inserted->offset, inserted->text)))) {
            ++held;
        }
    }
    busy.stop();
    EXPECT_EQ(held, kInsertions);
    EXPECT_GT(calls, kInsertions);
    EXPECT_FALSE(desktop_->accessibilityStalled());
}

// Terminals take the paste by their own keys, chosen by WM_CLASS; Firefox takes the paste
// without an accessible insertion first.
TEST(PasteKeys, TerminalsPasteWithTheirOwnChord) {
    using Chord = PasteKeys::Chord;
    struct Case {
        const char* windowClass;
        Chord chord;
        bool primary;
        bool ignoresInsertion = false;
    };
    for (const Case c : {
             Case{"xterm XTerm", Chord::shiftInsert, true},
             Case{"uxterm UXTerm", Chord::shiftInsert, true},
             Case{"urxvt URxvt", Chord::shiftInsert, true},
             Case{"gnome-terminal-server Gnome-terminal", Chord::controlShiftV, false},
             Case{"konsole konsole", Chord::controlShiftV, false},
             Case{"kitty kitty", Chord::controlShiftV, false},
             Case{"Alacritty Alacritty", Chord::controlShiftV, false},
             Case{"xfce4-terminal Xfce4-terminal", Chord::controlShiftV, false},
             Case{"org.wezfurlong.wezterm org.wezfurlong.wezterm", Chord::controlShiftV, false},
             Case{"st-256color st-256color", Chord::controlShiftV, false},
             Case{"Navigator firefox-esr", Chord::controlV, false, true},
             Case{"Navigator Firefox", Chord::controlV, false, true},
             Case{"firefox-developer-edition Notes", Chord::controlV, false},
             Case{"featherpad FeatherPad", Chord::controlV, false},
             Case{"orlune-test-text-window orlune-test-text-window", Chord::controlV, false},
             // A name that merely contains a terminal's is no terminal.
             Case{"xtermite-notes Notes", Chord::controlV, false},
             Case{"", Chord::controlV, false},
         }) {
        const PasteKeys keys = PasteKeys::forWindowClass(c.windowClass);
        EXPECT_EQ(keys.chord, c.chord) << c.windowClass;
        EXPECT_EQ(keys.needsPrimary, c.primary) << c.windowClass;
        EXPECT_EQ(keys.terminal, c.chord != Chord::controlV) << c.windowClass;
        EXPECT_EQ(keys.ignoresInsertion, c.ignoresInsertion) << c.windowClass;
    }
}

} // namespace
} // namespace orlune
