#include "KitTestSupport.hpp"
#include "OrluneUI/Kit/FloatingActionButton.hpp"
#include "OrluneUI/Kit/FocusRing.hpp"
#include "OrluneUI/Kit/KitTextButton.hpp"
#include "OrluneUI/Kit/OrluneButton.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/OrluneIconButton.hpp"
#include "OrluneUI/Kit/OrluneSize.hpp"
#include "OrluneUI/Kit/OrluneTabBar.hpp"
#include "OrluneUI/Kit/PressableButtonStyle.hpp"
#include "OrluneUI/Kit/RecordButton.hpp"

#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QImage>
#include <QTest>
#include <chrono>

namespace orlune {
namespace {

using namespace std::chrono_literals;
using test::spoken;
using test::Window;

TEST(PressableButtonStyle, PressShrinksAndDimsAndReduceMotionKeepsOnlyTheDimming) {
    const PressableButtonStyle style;
    EXPECT_EQ(style.scale, 0.97);
    EXPECT_TRUE(style.haptic);
    const auto pressed = style.look(true, true, false);
    EXPECT_EQ(pressed.scale, 0.97);
    EXPECT_DOUBLE_EQ(pressed.opacity, 0.9);
    EXPECT_EQ(pressed.animation, OrluneMotion::quick());
    const auto reduced = style.look(true, true, true);
    EXPECT_EQ(reduced.scale, 1.0);
    EXPECT_DOUBLE_EQ(reduced.opacity, 0.9);
    EXPECT_FALSE(reduced.animation.has_value());
    EXPECT_DOUBLE_EQ(style.look(false, false, false).opacity, 0.55);
    EXPECT_DOUBLE_EQ(style.look(false, false, true).opacity, 0.55);
    EXPECT_DOUBLE_EQ(style.look(true, false, false).opacity, 0.9 * 0.55);
    // A style of scale 1 dims but never changes size; silent differs only in haptic.
    EXPECT_EQ((PressableButtonStyle{1.0, true}).look(true, true, false).scale, 1.0);
    EXPECT_EQ(PressableButtonStyle::silent().look(true, true, false), pressed);
    EXPECT_FALSE(PressableButtonStyle::silent().haptic);
}

TEST(PressableButtonStyle, APressEasesOverTheQuickDurationOnTheVirtualClock) {
    Window w;
    OrluneButton button("Save", std::nullopt, OrluneButtonKind::primary, false, false, nullptr,
                        &w.root);
    w.show();
    QTest::mousePress(&button, Qt::LeftButton, {}, button.rect().center());
    EXPECT_DOUBLE_EQ(button.drawnScale(), 1.0) << "the press starts at full size";
    w.executor.advanceBy(75ms);
    EXPECT_LT(button.drawnScale(), 1.0);
    EXPECT_GT(button.drawnScale(), 0.97);
    w.executor.advanceBy(80ms);
    EXPECT_DOUBLE_EQ(button.drawnScale(), 0.97);
    EXPECT_DOUBLE_EQ(button.drawnOpacity(), 0.9);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, button.rect().center());
    w.executor.advanceBy(150ms);
    EXPECT_DOUBLE_EQ(button.drawnScale(), 1.0);
    EXPECT_DOUBLE_EQ(button.drawnOpacity(), 1.0);

    KitEnvironment::setReduceMotion(&w.root, true);
    QTest::mousePress(&button, Qt::LeftButton, {}, button.rect().center());
    EXPECT_DOUBLE_EQ(button.drawnScale(), 1.0);
    EXPECT_DOUBLE_EQ(button.drawnOpacity(), 0.9) << "dimming stays, at once";
    QTest::mouseRelease(&button, Qt::LeftButton, {}, button.rect().center());
}

TEST(OrluneButton, ClicksRunTheActionOnceAndLoadingBlocksIt) {
    Window w;
    int clicks = 0;
    OrluneButton button(
        "Save", "mic.fill", OrluneButtonKind::secondary, false, false, [&] { ++clicks; }, &w.root);
    OrluneButton loading(
        "Save", std::nullopt, OrluneButtonKind::primary, true, false, [&] { ++clicks; }, &w.root);
    w.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    QTest::mouseClick(&loading, Qt::LeftButton);
    test::pressAccessibly(&loading);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(loading.isEnabled());
    EXPECT_DOUBLE_EQ(loading.drawnOpacity(), 0.55);
    EXPECT_EQ(spoken(&loading).name, "Save");
    EXPECT_EQ(spoken(&loading).value, "Loading");
    EXPECT_EQ(spoken(&button).value, "");
    EXPECT_EQ(spoken(&button).role, QAccessible::Button);
}

TEST(OrluneButton, StaysAtLeast54HighAndNarrowsWhileLoadingUnlessItExpands) {
    OrluneButton plain("Re-transcribe", std::nullopt, OrluneButtonKind::primary, false, false,
                       nullptr);
    OrluneButton loading("Re-transcribe", std::nullopt, OrluneButtonKind::primary, true, false,
                         nullptr);
    EXPECT_GE(plain.sizeHint().height(), 54);
    EXPECT_LT(loading.sizeHint().width(), plain.sizeHint().width());
    OrluneButton expanding("Re-transcribe", std::nullopt, OrluneButtonKind::primary, true, true,
                           nullptr);
    EXPECT_EQ(expanding.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    for (const auto kind : {OrluneButtonKind::primary, OrluneButtonKind::confirm,
                            OrluneButtonKind::secondary, OrluneButtonKind::destructive}) {
        OrluneButton b("Go", std::nullopt, kind, false, false, nullptr);
        EXPECT_GE(b.sizeHint().height(), 54);
        EXPECT_EQ(OrluneButton::colors(kind).border.has_value(),
                  kind == OrluneButtonKind::secondary);
    }
}

TEST(OrluneButton, HoverAddsTheWashFlagAndLeavingClearsIt) {
    Window w;
    OrluneButton button("Go", std::nullopt, OrluneButtonKind::primary, false, false, nullptr,
                        &w.root);
    w.show();
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&button, &enter);
    EXPECT_TRUE(button.isHovered());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    EXPECT_FALSE(button.isHovered());
}

TEST(OrluneIconButton, ColoursByToneAndSelection) {
    using C = OrluneIconButton::Colors;
    EXPECT_EQ(OrluneIconButton::colors(OrluneIconButtonTone::surface, false),
              (C{OrluneColors::textPrimary, OrluneColors::surfaceRaised, 1, OrluneColors::accent}));
    EXPECT_EQ(OrluneIconButton::colors(OrluneIconButtonTone::surface, true),
              (C{OrluneColors::accent, OrluneColors::surfaceMuted, 1, OrluneColors::accent}));
    // Other tones keep their colours when selected and only gain the border.
    for (const bool selected : {false, true}) {
        EXPECT_EQ(
            OrluneIconButton::colors(OrluneIconButtonTone::hero, selected),
            (C{OrluneColors::heroText, OrluneColors::heroText, 0.14, OrluneColors::heroText}));
        EXPECT_EQ(OrluneIconButton::colors(OrluneIconButtonTone::destructive, selected),
                  (C{OrluneColors::danger, OrluneColors::danger, 0.14, OrluneColors::danger}));
    }
}

TEST(OrluneIconButton, IconOnlyIsA44CircleAndLoadingWinsOverSelected) {
    Window w;
    int clicks = 0;
    OrluneIconButton icon(
        "pin.fill", "Pin", std::nullopt, OrluneIconButtonTone::hero, false, false,
        [&] { ++clicks; }, &w.root);
    OrluneIconButton titled("folder", "Move to folder", QString("Move"),
                            OrluneIconButtonTone::surface, false, true, nullptr, &w.root);
    OrluneIconButton busy(
        "folder", "Move", QString("Move"), OrluneIconButtonTone::surface, true, true,
        [&] { ++clicks; }, &w.root);
    w.show();
    EXPECT_EQ(icon.sizeHint(), QSize(44, 44));
    EXPECT_GT(titled.sizeHint().width(), 44 + 32);
    QTest::mouseClick(&icon, Qt::LeftButton);
    QTest::mouseClick(&busy, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(spoken(&titled).name, "Move to folder") << "the label, not the visible title";
    EXPECT_EQ(spoken(&titled).value, "Selected");
    EXPECT_TRUE(spoken(&titled).state.selected);
    EXPECT_EQ(spoken(&busy).value, "Loading");
    EXPECT_EQ(spoken(&icon).value, "");
}

TEST(FloatingActionButton, Is62AcrossAndAnnouncedByItsLabelOnly) {
    Window w;
    int clicks = 0;
    FloatingActionButton a(
        "mic.fill", OrluneColors::primary, OrluneColors::onPrimary, "New dictation",
        [&] { ++clicks; }, &w.root);
    FloatingActionButton b("mic.fill", OrluneColors::primary, OrluneColors::onPrimary, "New note",
                           nullptr, &w.root);
    w.show();
    EXPECT_EQ(a.size(), QSize(62, 62));
    EXPECT_EQ(spoken(&a).name, "New dictation");
    EXPECT_EQ(spoken(&b).name, "New note");
    QTest::mouseClick(&a, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(isInline(CreationActionPlacement::inline_));
    EXPECT_FALSE(isFloating(CreationActionPlacement::inline_));
    EXPECT_TRUE(isFloating(CreationActionPlacement::floating));
    EXPECT_NE(CreationActionPlacement::inline_, CreationActionPlacement::floating);
}

TEST(RecordButton, BreathesWhileRecordingOnTheVirtualClockAndNeverChangesItsState) {
    Window w;
    int clicks = 0;
    RecordButton button(
        RecordButton::State::recording, [&] { ++clicks; }, &w.root);
    w.show();
    const auto start = w.executor.now();
    EXPECT_TRUE(button.pulse().isBreathing(start)) << "shown already recording: it breathes";
    w.executor.advanceBy(1100ms);
    EXPECT_NEAR(button.pulse().scaleAt(w.executor.now()), 1.06, 1e-6);
    w.executor.advanceBy(1100ms);
    EXPECT_NEAR(button.pulse().scaleAt(w.executor.now()), 1.0, 1e-6);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(button.state(), RecordButton::State::recording);
    EXPECT_EQ(test::spoken(&button).name, "Stop recording");

    button.setState(RecordButton::State::idle);
    EXPECT_EQ(button.pulse().scaleAt(w.executor.now()), 1.0) << "the microphone at 100 % at once";
    EXPECT_EQ(test::spoken(&button).name, "Start recording");
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, 2);

    KitEnvironment::setReduceMotion(&w.root, true);
    button.setState(RecordButton::State::recording);
    w.executor.advanceBy(550ms);
    EXPECT_EQ(button.pulse().scaleAt(w.executor.now()), 1.0);
    KitEnvironment::setReduceMotion(&w.root, false);
    w.executor.advanceBy(550ms);
    EXPECT_GT(button.pulse().scaleAt(w.executor.now()), 1.0) << "turning it off restarts it";
}

// The disc grows to 106 % at the top of a breath; its frame leaves room for that, so no edge of
// it is cut off.
TEST(RecordButton, AtTheTopOfABreathTheWholeDiscIsDrawn) {
    Window w;
    RecordButton button(RecordButton::State::recording, nullptr, &w.root);
    w.show();
    w.executor.advanceBy(1100ms);
    ASSERT_NEAR(button.pulse().scaleAt(w.executor.now()), 1.06, 1e-6);
    // The disc alone, without the shadow that falls around it.
    button.setGraphicsEffect(nullptr);
    const QImage image = button.grab().toImage();
    const QRgb disc = OrluneColors::textPrimary.resolve(Appearance::light).rgb();
    const int w1 = image.width() - 1;
    const int h1 = image.height() - 1;
    for (const QPoint edge :
         {QPoint(w1 / 2, 0), QPoint(w1 / 2, h1), QPoint(0, h1 / 2), QPoint(w1, h1 / 2)}) {
        EXPECT_NE(image.pixel(edge), disc)
            << "the disc reaches the frame at " << edge.x() << "," << edge.y();
    }
    EXPECT_EQ(image.pixel(w1 / 2, 8), disc) << "the disc is drawn";
    const double peak = OrluneSize::recordButton * 1.06;
    EXPECT_GE(button.width(), peak);
    EXPECT_GE(button.height(), peak);
}

TEST(OrluneTabBar, ClickingTheSelectedTabWritesNothingAndAnotherWritesItOnce) {
    Window w(420, 120);
    OrluneTab tab = OrluneTab::notes;
    int writes = 0;
    Binding<OrluneTab> binding{[&] { return tab; },
                               [&](const OrluneTab& t) {
                                   tab = t;
                                   ++writes;
                               }};
    OrluneTabBar bar(binding, &w.root);
    bar.setGeometry(0, 0, 420, 74);
    w.show();
    ASSERT_EQ(bar.items().size(), 3u);
    QTest::mouseClick(bar.items()[2], Qt::LeftButton);
    EXPECT_EQ(writes, 0);
    // The empty space beside the icon is part of the item.
    QTest::mouseClick(bar.items()[0], Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(tab, OrluneTab::home);
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(bar.height(), 74);
    EXPECT_EQ(bar.items()[0]->width(), bar.items()[1]->width());
    EXPECT_EQ(spoken(bar.items()[1]).name, "Personalize");
    EXPECT_EQ(spoken(bar.items()[1]).role, QAccessible::Button);
    EXPECT_FALSE(spoken(bar.items()[1]).state.selected);
    EXPECT_TRUE(spoken(bar.items()[0]).state.selected);
    EXPECT_EQ(tabFromRaw(3), std::nullopt);
    EXPECT_EQ(tabFromRaw(-1), std::nullopt);
    EXPECT_EQ(tabFromRaw(1), OrluneTab::personalize);
    EXPECT_EQ(title(OrluneTab::notes), "Notes");
    EXPECT_EQ(systemImage(OrluneTab::personalize), "slider.horizontal.3");
}

TEST(FocusRing, FollowsKeyboardFocusWithoutMovingAnythingAndSimulatedFocusShowsIt) {
    Window w;
    auto* row = new QHBoxLayout(&w.root);
    auto* a = new OrluneButton("One", std::nullopt, OrluneButtonKind::secondary, false, false,
                               nullptr, &w.root);
    auto* b = new OrluneButton("Two", std::nullopt, OrluneButtonKind::secondary, false, false,
                               nullptr, &w.root);
    row->addWidget(a);
    row->addWidget(b);
    w.show();
    QApplication::setActiveWindow(&w.root);
    a->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    const QRect aBefore = a->geometry();
    const QRect bBefore = b->geometry();
    EXPECT_TRUE(a->focusRing()->isShowing());
    EXPECT_EQ(a->focusRing()->color(), OrluneColors::info.resolve(Appearance::light));
    EXPECT_EQ(b->focusRing()->color().alpha(), 0);
    QTest::keyClick(&w.root, Qt::Key_Tab);
    QApplication::processEvents();
    EXPECT_FALSE(a->focusRing()->isShowing());
    EXPECT_TRUE(b->focusRing()->isShowing());
    EXPECT_EQ(a->geometry(), aBefore);
    EXPECT_EQ(b->geometry(), bBefore);
    EXPECT_EQ(a->focusRing()->cornerRadius(), 16);
    // A click does not take focus away from the keyboard's choice (buttons take tab focus).
    EXPECT_EQ(a->focusPolicy(), Qt::TabFocus);

    b->clearFocus();
    EXPECT_FALSE(b->focusRing()->isShowing());
    KitEnvironment::setSimulatedFocus(&w.root, true);
    EXPECT_TRUE(a->focusRing()->isShowing());
    EXPECT_TRUE(b->focusRing()->isShowing());
    KitEnvironment::setSimulatedFocus(&w.root, false);
    EXPECT_FALSE(a->focusRing()->isShowing());
}

TEST(KitTextButton, ALeadingSymbolTakesRoomButTheTitleAloneNamesIt) {
    Window w;
    const QFont font = OrluneFonts::sans(13, QFont::DemiBold, TextStyle::body);
    KitTextButton plain("Back to your words", font, OrluneColors::info, nullptr, &w.root);
    KitTextButton led("Back to your words", font, OrluneColors::info, nullptr, &w.root);
    led.setSymbol("arrow.uturn.backward");
    EXPECT_EQ(led.symbol(), "arrow.uturn.backward");
    // The symbol's box (1.2 of the font's size) and its gap come before the title.
    const double box = font.pointSizeF() / 0.75 * 1.2;
    EXPECT_NEAR(led.sizeHint().width() - plain.sizeHint().width(), box + 6, 1.0);
    EXPECT_EQ(spoken(&led).name, "Back to your words");
    EXPECT_EQ(spoken(&led).children, 0);
    led.setSymbol({});
    EXPECT_EQ(led.sizeHint(), plain.sizeHint());
}

} // namespace
} // namespace orlune
