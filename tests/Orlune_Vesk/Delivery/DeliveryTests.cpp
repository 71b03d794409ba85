// Delivery into another application for real: the test window program on the private X
// server, AT-SPI through the private accessibility bus, the XTest paste, and the clipboard
// held by this process (the target pulls it from this loop while it pastes).

#include "Core/Async/Executor.hpp"
#include "Core/Log/LogCapture.hpp"
#include "OrluneFeatures/QuickDictation/InsertionDelivery.hpp"
#include "OrluneUI/Async/QtMainExecutor.hpp"
#include "Orlune_Vesk/Delivery/DesktopPasteboard.hpp"
#include "tests/Orlune_Vesk/Support/DesktopTesting.hpp"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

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
        return spinUntil([&] { return desktop_->focusedElement(window.pid()).has_value(); }, 20s);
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
    EXPECT_TRUE(AccessibleFocus::busEnabled());
    ASSERT_TRUE(desktop_->isTrusted());

    DesktopPasteboard pasteboard(desktop_);
    const auto captured = pasteboard.captureFocusedTarget();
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

    const auto target = DesktopPasteboard::Target::capture(desktop_);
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
    ASSERT_TRUE(spinUntil([&] { return desktop_->frontWindow() == first.windowId(); }));

    const auto target = DesktopPasteboard::Target::capture(desktop_);
    EXPECT_EQ(target->captured().window, first.windowId());
    // The user moved on while the take was being transcribed.
    second.focus();
    ASSERT_TRUE(spinUntil([&] { return desktop_->frontWindow() == second.windowId(); }));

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
    const auto target = DesktopPasteboard::Target::capture(desktop_);
    ASSERT_TRUE(target->captured().field.has_value());

    TextWindow second({.title = "second-accessible", .accessible = true});
    ASSERT_TRUE(second.waitReady());
    second.focus();
    ASSERT_TRUE(spinUntil([&] { return desktop_->frontWindow() == second.windowId(); }));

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
    ASSERT_TRUE(spinUntil([&] { return desktop_->frontWindow() == first.windowId(); }));
    const auto target = DesktopPasteboard::Target::capture(desktop_);
    second.focus();
    ASSERT_TRUE(spinUntil([&] { return desktop_->frontWindow() == second.windowId(); }));

    EXPECT_EQ(deliver("asked for", target, Intent::explicitPaste), Outcome::pasteSent);
    EXPECT_TRUE(first.waitForText("asked for"));
    second.poll();
    EXPECT_EQ(second.text(), "");
}

TEST_F(DeliveryTest, NothingInFrontHasNoTargetButTheClipboardHoldsTheText) {
    ORLUNE_REQUIRE_DESKTOP();
    // The focus on nothing (None).
    xdotool({"windowfocus", "0"});
    const DesktopPasteboard::Target target(desktop_, {});
    EXPECT_FALSE(target.isFocusUnchanged());
    EXPECT_FALSE(target.hasTarget());
    auto shared = std::make_shared<DesktopPasteboard::Target>(
        desktop_, DesktopPasteboard::Target::Captured{});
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
    const DesktopPasteboard::Target target(desktop_, self);
    EXPECT_FALSE(target.isFocusUnchanged());
    EXPECT_FALSE(target.acceptsExplicitPaste());
    EXPECT_FALSE(desktop_->focusedElement(::getpid()).has_value());
}

TEST(DesktopPasteboard, TerminalEmulatorsAreRecognisedByTheirWindowClass) {
    struct Case {
        const char* windowClass;
        bool terminal;
    };
    for (const Case c :
         {Case{"xterm XTerm", true}, Case{"gnome-terminal-server Gnome-terminal", true},
          Case{"konsole konsole", true}, Case{"kitty kitty", true},
          Case{"Alacritty Alacritty", true}, Case{"firefox Firefox", false},
          Case{"orlune-test-text-window orlune-test-text-window", false}, Case{"", false}}) {
        EXPECT_EQ(DesktopPasteboard::isTerminalClass(c.windowClass), c.terminal) << c.windowClass;
    }
}

} // namespace
} // namespace orlune
