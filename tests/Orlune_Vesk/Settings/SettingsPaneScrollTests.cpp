// A page the pane rebuilds for a change stays where the person scrolled it, so the control they
// just used (and that keeps the focus) stays in view.

#include "OrluneFeatures/Settings/SettingsViewModel.hpp"
#include "tests/Orlune_Vesk/Settings/SettingsPaneRig.hpp"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>

namespace orlune::settingspanetest {
namespace {

TEST(SettingsPaneScroll, ARebuiltPageKeepsItsScrollPositionAndTheFocusedControlInView) {
    PaneRig rig;
    rig.window.root.resize(640, 360);
    rig.open(SettingsDestination::dictation);
    QScrollArea* scroll = rig.pane->pageScroll();
    QScrollBar* bar = scroll->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 200) << "the page does not scroll in this window";

    auto* language = rig.find<QComboBox>(QStringLiteral("mac.settings.dictationLanguage"));
    ASSERT_NE(language, nullptr);
    language->setFocus(Qt::TabFocusReason);
    scroll->ensureWidgetVisible(language);
    const int scrolled = bar->value();
    ASSERT_GT(scrolled, 0);

    const QWidget* before = rig.pane->pageContent();
    rig.settings.model->setTranscriptionLocale("en-GB");
    rig.settle();
    ASSERT_NE(rig.pane->pageContent(), before) << "the change did not rebuild the page";

    EXPECT_EQ(bar->value(), scrolled);
    auto* focused = rig.find<QComboBox>(QStringLiteral("mac.settings.dictationLanguage"));
    ASSERT_NE(focused, nullptr);
    EXPECT_TRUE(focused->hasFocus());
    const QRect shown = scroll->viewport()->rect();
    const QRect at(focused->mapTo(scroll->viewport(), QPoint(0, 0)), focused->size());
    EXPECT_TRUE(shown.contains(at)) << "the focused control is out of view";
}

} // namespace
} // namespace orlune::settingspanetest
