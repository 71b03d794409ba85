// A provider section placed through its slot survives the page's rebuilds, and its presence
// follows the screen: a rebuild is not leaving, hiding the pane or leaving the page is.

#include "OrluneFeatures/Settings/PreferenceKeys.hpp"
#include "OrluneUI/Kit/ExclusiveChoiceGroup.hpp"
#include "Orlune_Vesk/Settings/SettingsSectionPresence.hpp"
#include "Orlune_Vesk/Settings/SettingsSectionSlot.hpp"
#include "tests/Orlune_Vesk/Settings/SettingsPaneRig.hpp"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <memory>
#include <vector>

namespace orlune {
namespace {

using settingspanetest::PaneRig;

struct Counts {
    int made = 0;
    int appeared = 0;
    int left = 0;
};

// A section with a field whose text only the same widget keeps.
QWidget* makeSection(const std::shared_ptr<Counts>& counts, QWidget* parent) {
    ++counts->made;
    auto* section = new QWidget(parent);
    auto* field = new QLineEdit(section);
    field->setObjectName(QStringLiteral("test.section.field"));
    new SettingsSectionPresence(
        section, [counts] { ++counts->appeared; }, [counts] { ++counts->left; });
    return section;
}

PaneRig::Setup withSection(const std::shared_ptr<Counts>& counts) {
    return {.landing = std::nullopt, .configure = [counts](SettingsPaneInputs& in) {
                in.sections.imageGeneration = SettingsSectionSlot::input(
                    [counts](QWidget* parent) { return makeSection(counts, parent); });
            }};
}

TEST(SettingsSectionSlot, ASectionKeepsItsTypedTextAcrossRebuildsAndLeavesWithThePage) {
    const auto counts = std::make_shared<Counts>();
    PaneRig rig(withSection(counts));
    rig.open(SettingsDestination::polishing);
    auto* field = rig.find<QLineEdit>("test.section.field");
    ASSERT_NE(field, nullptr);
    field->setText(QStringLiteral("typed"));
    EXPECT_EQ(counts->made, 1);
    EXPECT_EQ(counts->appeared, 1);

    // A model change rebuilds the page: the same section moves into the new page.
    rig.settings.model->setSystemModelCleanup(!rig.settings.model->systemModelCleanup());
    rig.settle();
    rig.pane->refreshNow();
    rig.settle();
    EXPECT_EQ(rig.find<QLineEdit>("test.section.field"), field);
    EXPECT_EQ(field->text(), QStringLiteral("typed"));
    EXPECT_TRUE(field->isVisible());
    EXPECT_EQ(counts->made, 1);
    EXPECT_EQ(counts->appeared, 1);
    EXPECT_EQ(counts->left, 0);

    // Hiding the pane is leaving the screen; showing it again is coming back.
    rig.pane->hide();
    rig.settle();
    EXPECT_EQ(counts->left, 1);
    rig.pane->show();
    rig.settle();
    EXPECT_EQ(counts->appeared, 2);

    // Leaving the page drops the section; coming back makes a fresh one.
    rig.pane->goBack();
    rig.settle();
    EXPECT_EQ(counts->left, 2);
    rig.open(SettingsDestination::polishing);
    auto* fresh = rig.find<QLineEdit>("test.section.field");
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(fresh->text().isEmpty());
    EXPECT_EQ(counts->made, 2);
    EXPECT_EQ(counts->appeared, 3);
}

} // namespace
} // namespace orlune
