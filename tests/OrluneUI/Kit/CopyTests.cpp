/*
 * Exercises copying text and the timed "Copied" feedback around it: a countdown that raises and
 * lowers a showing flag, a button that writes text and then starts that countdown, the writer to
 * the system clipboard, and a toast that follows the flag. Time comes from a ManualExecutor, local
 * or inside test::Window, and the tests move it by hand with advanceBy. Button tests share a
 * recording clipboard with the button, while the OrluneClipboard test goes through the real
 * QGuiApplication clipboard and so needs a running application.
 */
#include "Core/Async/RunBlocking.hpp"
#include "KitTestSupport.hpp"
#include "OrluneUI/Kit/CopiedToast.hpp"
#include "OrluneUI/Kit/CopyButton.hpp"
#include "OrluneUI/Kit/CopyConfirmation.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "OrluneUI/Kit/OrluneClipboard.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QTest>
#include <chrono>
#include <memory>
#include <vector>

namespace orlune {
namespace {

using namespace std::chrono_literals;

// The advances below are picked around this value, so changing it means reworking them.
const Duration kDuration = Duration::milliseconds(1500);

// A clipboard that records writes and can refuse them.
class RecordingClipboard final : public ClipboardWriting {
public:
    bool accepts = true;
    // Refused texts are recorded too, because the push comes before the result; a failed attempt
    // can thus be told from no attempt.
    std::vector<std::string> writes;
    bool writeText(const std::string& text) override {
        writes.push_back(text);
        return accepts;
    }
};

TEST(CopyConfirmation, ShowRaisesAndTheLatestShowDecidesWhenItFalls) {
    ManualExecutor executor;
    CopyConfirmation confirmation(kDuration, executor);
    std::vector<bool> changes;
    // The callback writes to changes by reference; changes is declared first, so it is destroyed
    // after the subscription.
    const Subscription s = confirmation.observeShowing([&](bool v) { changes.push_back(v); });
    confirmation.show();
    EXPECT_TRUE(confirmation.isShowing());
    executor.advanceBy(1s);
    confirmation.show();
    EXPECT_EQ(changes, std::vector<bool>{true}) << "a show while showing notifies nobody";
    // Now at 2400 ms: past the 1500 ms end of the first show, but 100 ms short of the second,
    // which began at 1000 ms.
    executor.advanceBy(1400ms);
    EXPECT_TRUE(confirmation.isShowing()) << "the first, cancelled wait never lowers it";
    executor.advanceBy(100ms);
    EXPECT_FALSE(confirmation.isShowing());
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
}

// Stands in for the sleep: it ignores the duration and finishes without suspending.
Task<void> returnAtOnce(Duration) {
    co_return;
}

TEST(CopyConfirmation, ASleepThatReturnsAtOnceLowersItOnTheNextTurn) {
    ManualExecutor executor;
    CopyConfirmation confirmation(kDuration, executor, &returnAtOnce);
    confirmation.show();
    // Still up although the sleep takes no time, since the lowering is queued on the executor and
    // runs only in runUntilIdle; the clock never moves.
    EXPECT_TRUE(confirmation.isShowing());
    executor.runUntilIdle();
    EXPECT_FALSE(confirmation.isShowing());
}

TEST(CopyConfirmation, ReleasedWhilePendingLeavesNothingToDo) {
    ManualExecutor executor;
    auto confirmation = std::make_unique<CopyConfirmation>(kDuration, executor);
    confirmation->show();
    // Destroyed in mid-countdown while the executor lives on; advancing past 1500 ms would run any
    // leftover wait, and the pending count shows none stayed queued.
    confirmation.reset();
    EXPECT_NO_THROW(executor.advanceBy(2s));
    EXPECT_EQ(executor.pendingCount(), 0u);
}

// Holds bare pointers across a suspension, so the caller must keep both targets alive until the
// coroutine ends.
Task<void> waitThenMark(CopyConfirmation* c, bool* done) {
    co_await c->waitForDismissal();
    *done = true;
}

TEST(CopyConfirmation, WaitForDismissalReturnsAtOnceWithoutATaskAndAfterTheFallWithOne) {
    ManualExecutor executor;
    CopyConfirmation confirmation(kDuration, executor);
    bool done = false;
    Handle<void> idle = spawn(executor, waitThenMark(&confirmation, &done));
    executor.runUntilIdle();
    EXPECT_TRUE(done);
    done = false;
    confirmation.show();
    Handle<void> waiting = spawn(executor, waitThenMark(&confirmation, &done));
    executor.advanceBy(1s);
    EXPECT_FALSE(done);
    // 1000 + 600 = 1600 ms, just past the fall at 1500 ms.
    executor.advanceBy(600ms);
    EXPECT_TRUE(done);
    EXPECT_FALSE(confirmation.isShowing());
}

TEST(CopyButton, CopiesItsFixedTextAndStartsTheConfirmationOnlyWhenTheWriteTook) {
    test::Window w;
    auto clipboard = std::make_shared<RecordingClipboard>();
    auto confirmation = std::make_shared<CopyConfirmation>(kDuration, w.executor);
    auto* label = new KitLabel("Copy", OrluneFonts::headline(), OrluneColors::textPrimary);
    // Declared after w, so the button is destroyed before the root it is placed in.
    CopyButton button("the text", confirmation, label, &w.root, clipboard);
    button.resize(button.sizeHint());
    w.show();

    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clipboard->writes, std::vector<std::string>{"the text"});
    EXPECT_TRUE(confirmation->isShowing());
    w.executor.advanceBy(1s);
    QTest::mouseClick(&button, Qt::LeftButton);
    // Now at 2000 ms: the first click's countdown would have ended at 1500 ms, the second's runs
    // to 2500 ms.
    w.executor.advanceBy(1s);
    EXPECT_TRUE(confirmation->isShowing()) << "the second click restarts the countdown";
    w.executor.advanceBy(600ms);
    EXPECT_FALSE(confirmation->isShowing());

    // A write that fails must not claim "Copied".
    clipboard->accepts = false;
    // The flag is already down here, so finding it down afterwards shows the refused write did not
    // raise it, while the count going from 2 to 3 shows the write was tried.
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clipboard->writes.size(), 3u);
    EXPECT_FALSE(confirmation->isShowing());
}

TEST(CopyButton, WithoutAConfirmationStillCopies) {
    auto clipboard = std::make_shared<RecordingClipboard>();
    CopyButton button("x", nullptr, nullptr, nullptr, clipboard);
    EXPECT_TRUE(button.copy());
    EXPECT_EQ(clipboard->writes, std::vector<std::string>{"x"});
}

TEST(OrluneClipboard, WritesPlainTextOnlyAndReplacesWhatWasThere) {
    QClipboard* system = QGuiApplication::clipboard();
    auto* rich = new QMimeData;
    rich->setImageData(QImage(4, 4, QImage::Format_ARGB32));
    rich->setHtml("<b>old</b>");
    // The clipboard takes ownership of rich, so the test must not delete it. Its image and HTML
    // would show up below if a copy merely added text.
    system->setMimeData(rich);
    ASSERT_TRUE(OrluneClipboard::copy(""));
    const QMimeData* now = system->mimeData();
    ASSERT_NE(now, nullptr);
    EXPECT_TRUE(now->hasText());
    EXPECT_EQ(now->text(), "");
    EXPECT_FALSE(now->hasImage());
    EXPECT_FALSE(now->hasHtml());
    ASSERT_TRUE(OrluneClipboard::copy("Grüße — “quoted”"));
    EXPECT_EQ(system->text(), QString::fromUtf8("Grüße — “quoted”"));
}

TEST(CopiedToast, FollowsTheConfirmationAndTakesNoSpaceWhileHidden) {
    test::Window w(400, 300);
    auto confirmation = std::make_shared<CopyConfirmation>(kDuration, w.executor);
    CopiedToastOverlay overlay(&w.root, confirmation, Qt::AlignBottom | Qt::AlignHCenter, 22);
    w.show();
    EXPECT_FALSE(overlay.toast()->isVisible());
    EXPECT_EQ(overlay.toast()->objectName(), "copiedToast");
    EXPECT_EQ(test::spoken(overlay.toast()).name, "Copied to clipboard");
    confirmation->show();
    // Half of the 220 ms standard motion, so presence must lie strictly between 0 and 1; the next
    // 120 ms carry it past the end.
    w.executor.advanceBy(110ms);
    EXPECT_GT(overlay.presence(), 0.0);
    EXPECT_LT(overlay.presence(), 1.0) << "it slides in with the standard motion";
    w.executor.advanceBy(120ms);
    EXPECT_DOUBLE_EQ(overlay.presence(), 1.0);
    overlay.placeToast();
    EXPECT_TRUE(overlay.toast()->isVisible());
    // QRect::bottom() is the last row inside the rectangle, hence the + 1: the lower edge sits at
    // 300 - 22 = 278.
    EXPECT_EQ(overlay.toast()->geometry().bottom() + 1, 300 - 22);
    w.executor.advanceBy(1500ms);
    EXPECT_FALSE(confirmation->isShowing());

    KitEnvironment::setReduceMotion(&w.root, true);
    confirmation->show();
    // No time has passed since show(), so the full value must be there at once; the fall is just
    // as sudden.
    EXPECT_DOUBLE_EQ(overlay.presence(), 1.0) << "no motion under reduce motion";
    w.executor.advanceBy(1500ms);
    EXPECT_DOUBLE_EQ(overlay.presence(), 0.0);
}

} // namespace
} // namespace orlune
