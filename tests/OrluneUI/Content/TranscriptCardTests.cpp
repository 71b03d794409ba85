/*
 * Drives one TranscriptCard per test inside a test::ContentWindow, whose clipboard records what is
 * copied and whose executor moves time by hand, so the 1.5 s confirmation and the colour motion
 * are checked without waiting. The tests that build a card start from the options of card(), add
 * the features they are about and read the result back through the card's child views. The window
 * is declared before the card, so the card is destroyed first and the root never tries to delete
 * an object on the stack.
 */
#include "ContentTestSupport.hpp"
#include "OrluneUI/Content/Transcript/TranscriptCard.hpp"
#include "OrluneUI/Kit/FadedShadowEffect.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <chrono>

namespace orlune {
namespace {

using namespace std::chrono_literals;
using Options = TranscriptCard::Options;

// Sets the text and the timestamp and leaves the rest at the defaults of Options, so a test names
// just the features it depends on.
Options card(std::string text = "Pick up the keys at six.") {
    Options o;
    o.text = std::move(text);
    o.timestamp = "Today 9:41";
    return o;
}

TEST(TranscriptCard, MetaLineAddsStatisticsOnlyWhenThereAreAny) {
    // A missing statistic and an empty one give the same bare timestamp; the middle dot comes only
    // when there is text to follow it.
    EXPECT_EQ(TranscriptCard::metaLine("Today 9:41", std::nullopt), "Today 9:41");
    EXPECT_EQ(TranscriptCard::metaLine("Today 9:41", std::string()), "Today 9:41");
    EXPECT_EQ(TranscriptCard::metaLine("Today 9:41", std::string("12 words")),
              "Today 9:41 \u00B7 12 words");
}

TEST(TranscriptCard, ChipsShowForTheirCallbackOrForShowsActions) {
    struct Case {
        const char* name;
        bool showsActions;
        bool onCopy;
        bool onShare;
        bool copy;
        bool share;
    };
    const std::vector<Case> cases{
        {"nothing asked: meta line only", false, false, false, false, false},
        {"only onShare: only Share", false, false, true, false, true},
        {"only onCopy: only Copy", false, true, false, true, false},
        {"showsActions: both", true, false, false, true, true},
    };
    for (const Case& c : cases) {
        test::ContentWindow w;
        Options o = card();
        o.showsActions = c.showsActions;
        if (c.onCopy) {
            // An empty lambda is enough: the chip depends on whether a callback is set, not on
            // what it does.
            o.onCopy = [] {};
        }
        if (c.onShare) {
            o.onShare = [] {};
        }
        TranscriptCard view(o, &w.root);
        // The accessor returns null for a chip that was not asked for, so code that clicks a chip
        // has to know that its options produce one.
        EXPECT_EQ(view.copyChip() != nullptr, c.copy) << c.name;
        EXPECT_EQ(view.shareChip() != nullptr, c.share) << c.name;
        EXPECT_EQ(view.metaLineView()->text(), "Today 9:41") << c.name;
    }
}

TEST(TranscriptCard, BuiltInCopyWritesTheTextAndShowsCopiedInTheAccent) {
    test::ContentWindow w;
    Options o = card("");
    // With showsActions and no onCopy, the chip runs the card's own copy, which writes to the
    // clipboard.
    o.showsActions = true;
    o.stats = "0 words";
    TranscriptCard view(o, &w.root);
    w.show();
    QTest::mouseClick(view.copyChip(), Qt::LeftButton);
    EXPECT_EQ(w.clipboard->texts, std::vector<std::string>{""}) << "an empty text is copied too";
    EXPECT_EQ(view.metaLineView()->text(), "Copied");
    EXPECT_EQ(view.metaLineView()->color(), OrluneColors::accent);
    // The second copy comes 1 s after the first and must restart the 1.5 s wait. At 1 + 1.4 = 2.4
    // s the first wait would be long over, so "Copied" still standing shows that it no longer
    // counts. Another 100 ms reaches 2.5 s and the meta line returns.
    w.executor.advanceBy(1s);
    view.copyText();
    w.executor.advanceBy(1400ms);
    EXPECT_EQ(view.metaLineView()->text(), "Copied") << "1.5 s after the second copy";
    w.executor.advanceBy(100ms);
    EXPECT_EQ(view.metaLineView()->text(), "Today 9:41 \u00B7 0 words");
    EXPECT_EQ(view.metaLineView()->color(), OrluneColors::textTertiary);
}

TEST(TranscriptCard, TheMetaLineColourMovesWithTheStandardMotionUnlessReduced) {
    test::ContentWindow w;
    Options o = card();
    o.showsActions = true;
    TranscriptCard view(o, &w.root);
    w.show();
    // Palette entries depend on the appearance, so they are resolved to plain colours before they
    // are compared with drawn ones. The comparison holds only while the window draws in the light
    // appearance.
    const QColor tertiary = OrluneColors::textTertiary.resolve(Appearance::light);
    const QColor accent = OrluneColors::accent.resolve(Appearance::light);
    view.copyText();
    EXPECT_TRUE(view.metaLineView()->isFrameClockRunning());
    // color() gives the new colour as soon as it is set, while drawnColor() gives the one in the
    // current frame. Right after the copy they differ, because the motion has not advanced yet.
    EXPECT_EQ(view.metaLineView()->drawnColor().rgb(), tertiary.rgb()) << "it starts where it was";
    w.executor.advanceBy(230ms);
    EXPECT_EQ(view.metaLineView()->drawnColor().rgb(), accent.rgb());
    // This makes 1730 ms since the copy: 1500 for the confirmation and another 230 for the colour
    // to move back, so the next copy starts from rest.
    w.executor.advanceBy(1500ms);

    // The setting is changed on the root while the card exists, so the card has to pick it up
    // without being rebuilt.
    KitEnvironment::setReduceMotion(&w.root, true);
    view.copyText();
    EXPECT_EQ(view.metaLineView()->drawnColor().rgb(), accent.rgb()) << "at once";
    EXPECT_FALSE(view.metaLineView()->isFrameClockRunning());
}

TEST(TranscriptCard, OnCopyLeavesTheClipboardAloneRunsOncePerPressAndStillConfirms) {
    test::ContentWindow w;
    int copies = 0;
    Options o = card();
    // A caller's onCopy replaces the built-in clipboard write. It hands back no result, so the
    // card confirms after calling it.
    o.onCopy = [&] { ++copies; };
    TranscriptCard view(o, &w.root);
    w.show();
    QTest::mouseClick(view.copyChip(), Qt::LeftButton);
    // This press lands while "Copied" is still showing and must be counted like the first.
    QTest::mouseClick(view.copyChip(), Qt::LeftButton);
    EXPECT_EQ(copies, 2);
    EXPECT_TRUE(w.clipboard->texts.empty());
    EXPECT_EQ(view.metaLineView()->text(), "Copied");
}

TEST(TranscriptCard, AClipboardThatRefusesShowsNoCopied) {
    test::ContentWindow w;
    // The test clipboard still records the attempt but reports failure. One recorded text without
    // a confirmation shows that the card did try and then heeded the answer.
    w.clipboard->accepts = false;
    Options o = card();
    o.showsActions = true;
    TranscriptCard view(o, &w.root);
    w.show();
    view.copyText();
    EXPECT_EQ(w.clipboard->texts.size(), 1u);
    EXPECT_FALSE(view.isShowingCopied());
    EXPECT_EQ(view.metaLineView()->text(), "Today 9:41");
}

TEST(TranscriptCard, ShareTellsOnShareAndOpensTheShareMenu) {
    test::ContentWindow w;
    int shares = 0;
    Options o = card("Share me");
    // Setting onShare does not replace the menu as onCopy replaces the copy: one click both tells
    // the caller and opens the menu.
    o.onShare = [&] { ++shares; };
    TranscriptCard view(o, &w.root);
    w.show();
    QTest::mouseClick(view.shareChip(), Qt::LeftButton);
    EXPECT_EQ(shares, 1);
    ASSERT_NE(view.shareMenu(), nullptr);
    EXPECT_TRUE(view.shareMenu()->isVisible());
    // Hiding the menu does not end its use: copy() still works and writes the card's text to the
    // same clipboard.
    view.shareMenu()->hide();
    EXPECT_TRUE(view.shareMenu()->copy());
    EXPECT_EQ(w.clipboard->texts, std::vector<std::string>{"Share me"});
    EXPECT_EQ(test::spoken(view.shareChip()).name, "Share");
}

TEST(TranscriptCard, ATappableCardIsAButtonWithAHintAndTheCompareHintOnlyWhenPolished) {
    struct Case {
        const char* name;
        bool tappable;
        bool rewriteChanged;
        bool hint;
    };
    const std::vector<Case> cases{
        {"polished without onTap: no hint", false, true, false},
        {"onTap, not polished: no hint", true, false, false},
        {"onTap and polished: hint", true, true, true},
    };
    for (const Case& c : cases) {
        test::ContentWindow w;
        int taps = 0;
        Options o = card();
        o.rewriteChanged = c.rewriteChanged;
        if (c.tappable) {
            o.onTap = [&] { ++taps; };
        }
        TranscriptCard view(o, &w.root);
        // The height depends on the width, so it is asked for at 400. The click points below are
        // in the card's own coordinates and need this size.
        view.resize(400, view.heightForWidth(400));
        w.show();
        EXPECT_EQ(view.compareHint() != nullptr, c.hint) << c.name;
        const test::Spoken s = test::spoken(&view);
        if (c.tappable) {
            EXPECT_EQ(s.role, QAccessible::Button) << c.name;
            EXPECT_EQ(s.description, "Opens dictation details") << c.name;
            EXPECT_EQ(s.name, "Pick up the keys at six., Today 9:41") << c.name;
            QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(200, 30));
            view.setFocus();
            QTest::keyClick(&view, Qt::Key_Return);
            QTest::keyClick(&view, Qt::Key_Space);
            test::pressAccessibly(&view);
            EXPECT_EQ(taps, 4) << c.name << ": click, Return, Space and the accessible press";
            QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(1, 1));
            EXPECT_EQ(taps, 4) << c.name << ": the rounded corner is outside the card";
        } else {
            // Without onTap the card must not promise an action: no button role, no hint and no
            // place in the tab order.
            EXPECT_NE(s.role, QAccessible::Button) << c.name;
            EXPECT_EQ(s.description, "") << c.name;
            EXPECT_EQ(view.focusPolicy(), Qt::NoFocus) << c.name;
        }
    }
}

TEST(TranscriptCard, TheTextReadsWithItsCaptionAndTheMetaLineIsNotRead) {
    test::ContentWindow w;
    Options o = card("Call Ana");
    o.stats = "2 words";
    TranscriptCard view(o, &w.root);
    // The label speaks the text and the timestamp but not the statistics. The meta line is hidden
    // from assistive technology, so the timestamp is not heard twice.
    EXPECT_EQ(test::spoken(view.transcriptLabel()).name, "Call Ana, Today 9:41");
    EXPECT_TRUE(test::spoken(view.metaLineView()).state.invisible);
}

TEST(TranscriptCard, MutedDrawsEverythingAtThreeQuartersAndChangesNothingElse) {
    test::ContentWindow w;
    int copies = 0;
    Options o = card();
    o.muted = true;
    o.onCopy = [&] { ++copies; };
    TranscriptCard view(o, &w.root);
    w.show();
    // One effect on the card fades it together with its children. The pointer is used again after
    // setOptions(), so the card must change this effect's opacity and not install another: QWidget
    // deletes an effect when it is replaced.
    auto* effect = qobject_cast<FadedShadowEffect*>(view.graphicsEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_DOUBLE_EQ(effect->opacity(), 0.75);
    QTest::mouseClick(view.copyChip(), Qt::LeftButton);
    EXPECT_EQ(copies, 1) << "the chips still work";
    o.muted = false;
    view.setOptions(o);
    EXPECT_DOUBLE_EQ(effect->opacity(), 1.0);
}

TEST(TranscriptCard, APlayerOnlyWithARecordingAndTheConfirmationSurvivesNewValues) {
    test::ContentWindow w;
    Options o = card();
    o.audioDuration = 12;
    o.showsActions = true;
    TranscriptCard view(o, &w.root);
    w.show();
    EXPECT_EQ(view.audioPlayer(), nullptr) << "a duration without a file is ignored";
    view.copyText();
    // Nothing creates this file; a path that is set is enough for the player to appear.
    o.audioURL = std::filesystem::path("/tmp/0F8E4A3C-0000-4000-8000-000000000001.m4a");
    view.setOptions(o);
    ASSERT_NE(view.audioPlayer(), nullptr);
    // As a child of the card, the player is drawn inside it and deleted with it.
    EXPECT_EQ(view.audioPlayer()->parentWidget(), &view);
    EXPECT_EQ(view.metaLineView()->text(), "Copied") << "the same card keeps its confirmation";
}

TEST(TranscriptCard, LayoutFollowsTheCardMetrics) {
    test::ContentWindow w(500, 400);
    Options o = card();
    o.showsActions = true;
    TranscriptCard view(o, &w.root);
    view.resize(440, view.heightForWidth(440));
    w.show();
    const QRect text = view.transcriptLabel()->geometry();
    EXPECT_EQ(text.left(), 22);
    EXPECT_EQ(text.top(), 22);
    EXPECT_EQ(view.copyChip()->size(), QSize(44, 44));
    // QRect::right() is left + width - 1, hence the extra 1. A copy chip at x 0 and 44 wide has
    // right() 43, so a share chip at 56 gives 56 - 43 - 1 = 12. bottom() works the same way below.
    EXPECT_EQ(view.shareChip()->geometry().left() - view.copyChip()->geometry().right() - 1, 12);
    const QRect row = view.copyChip()->parentWidget()->geometry();
    EXPECT_EQ(row.top() - text.bottom() - 1, 12);
    EXPECT_EQ(view.height() - row.bottom() - 1, 22);
    // For a chip 44 wide, x = 44 is the edge just past its last pixel. mapTo() carries it through
    // the row into the card's coordinates, where it must be at 418, leaving 22 points of padding.
    EXPECT_EQ(view.shareChip()->mapTo(&view, QPoint(44, 0)).x(), 440 - 22);
}

} // namespace
} // namespace orlune
