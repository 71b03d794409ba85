// A prepared landing at a connection-test row opens its page with that row's bottom at the
// bottom of the pane, measured after the page and the section in it have laid themselves out.

#include "OrluneFeatures/OnlineSettings/OnlineTranscriptionSettings.hpp"
#include "Orlune_Vesk/Settings/OnlineTranscriptionSection.hpp"
#include "Orlune_Vesk/Settings/SettingsSectionSlot.hpp"
#include "tests/Orlune_Vesk/Settings/SettingsPaneRig.hpp"

#include <gtest/gtest.h>

#include <QScrollArea>
#include <QScrollBar>

namespace orlune {
namespace {

using settingspanetest::PaneRig;

TEST(SettingsPaneAnchor, TheSpeechTestRowIsBottomAlignedOnceThePageHasSettled) {
    PaneRig rig({.landing = SettingsLanding{SettingsDestination::dictation,
                                            SettingsLanding::Anchor::apiSpeechTest},
                 .configure = [](SettingsPaneInputs& in) {
                     in.model->setSpeechEngine(SpeechEngineKind::online);
                     auto speech = std::dynamic_pointer_cast<OnlineTranscriptionSettings>(
                         in.model->onlineTranscription());
                     in.sections.onlineTranscription =
                         SettingsSectionSlot::input([speech](QWidget* parent) {
                             return new OnlineTranscriptionSection(speech, parent);
                         });
                 }});
    rig.settle();
    QScrollArea* scroll = rig.pane->pageScroll();
    auto* row = rig.find<QWidget>("api-speech-test");
    ASSERT_NE(row, nullptr);
    ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0) << "the page is taller than the pane";
    const QPoint top = row->mapTo(scroll->viewport(), QPoint(0, 0));
    EXPECT_NEAR(top.y() + row->height(), scroll->viewport()->height(), 1);

    // A rebuild (a test's outcome arriving, say) keeps the row where it was.
    rig.pane->refreshNow();
    rig.settle();
    row = rig.find<QWidget>("api-speech-test");
    const QPoint again = row->mapTo(scroll->viewport(), QPoint(0, 0));
    EXPECT_NEAR(again.y() + row->height(), scroll->viewport()->height(), 1);
}

} // namespace
} // namespace orlune
