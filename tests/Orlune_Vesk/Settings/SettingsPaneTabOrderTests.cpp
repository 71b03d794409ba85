// The keyboard through a rebuilt page: Tab goes in the order the page shows its controls, a
// provider section kept across the rebuild included, the page scrolls to the control Tab
// reaches, and a choice made with a key keeps the focus on the chosen row.

#include "Core/Engines/SpeechEngineKind.hpp"
#include "OrluneFeatures/Settings/SettingsViewModel.hpp"
#include "OrluneUI/Kit/ExclusiveChoiceGroup.hpp"
#include "OrluneUI/Kit/KitButton.hpp"
#include "Orlune_Vesk/Settings/SettingsSectionPresence.hpp"
#include "Orlune_Vesk/Settings/SettingsSectionSlot.hpp"
#include "tests/Orlune_Vesk/Settings/SettingsPaneRig.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

namespace orlune::settingspanetest {
namespace {

// A section of two fields, as a provider section keeps itself across rebuilds.
QWidget* makeSection(QWidget* parent) {
    auto* section = new QWidget(parent);
    auto* column = new QVBoxLayout(section);
    for (const char* name : {"test.section.first", "test.section.second"}) {
        auto* field = new QLineEdit(section);
        field->setObjectName(QString::fromLatin1(name));
        field->setAccessibleName(QString::fromLatin1(name));
        column->addWidget(field);
    }
    new SettingsSectionPresence(
        section, [] {}, [] {});
    return section;
}

// Presses Tab on the control with the focus; the control that has it next.
QWidget* tab() {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QApplication::processEvents();
    return QApplication::focusWidget();
}

TEST(SettingsPaneTabOrder, TabReachesAKeptSectionInPageOrderAndScrollsToIt) {
    PaneRig rig({.landing = std::nullopt, .configure = [](SettingsPaneInputs& in) {
                     in.sections.onlineTranscription = SettingsSectionSlot::input(makeSection);
                 }});
    rig.window.root.resize(640, 360);
    // A control of the window outside the pane, made before the page, as the main window's
    // sidebar is.
    QLineEdit outside(&rig.window.root);
    outside.setObjectName(QStringLiteral("test.outside"));
    outside.show();
    rig.settings.model->setSpeechEngine(SpeechEngineKind::online);
    rig.open(SettingsDestination::dictation);
    auto* section = rig.find<QLineEdit>(QStringLiteral("test.section.first"));
    ASSERT_NE(section, nullptr);

    // A change rebuilds the page around the same section, made before the new page's rows.
    rig.settings.model->setTranscriptionLocale("en-GB");
    rig.settle();
    ASSERT_EQ(rig.find<QLineEdit>(QStringLiteral("test.section.first")), section);

    rig.window.root.activateWindow();
    auto* language = rig.find<QComboBox>(QStringLiteral("mac.settings.dictationLanguage"));
    ASSERT_NE(language, nullptr);
    language->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(language->hasFocus());
    // The language is the page's last control before the section (the rig has no microphone).
    EXPECT_EQ(tab(), section) << "Tab left the page before the section";
    EXPECT_EQ(tab(), rig.find<QLineEdit>(QStringLiteral("test.section.second")));

    QScrollArea* scroll = rig.pane->pageScroll();
    const QRect shown = scroll->viewport()->rect();
    const QRect at(section->mapTo(scroll->viewport(), QPoint(0, 0)), section->size());
    EXPECT_TRUE(shown.intersects(at)) << "Tab reached the section out of view";
}

TEST(SettingsPaneTabOrder, AnEngineChosenWithTheSpaceBarKeepsTheFocusOnItsRow) {
    PaneRig rig;
    rig.open(SettingsDestination::dictation);
    rig.window.root.activateWindow();
    auto* group = rig.find<ExclusiveChoiceGroup>(QStringLiteral("mac.settings.speechEngine"));
    ASSERT_NE(group, nullptr);
    const std::vector<KitButton*> rows = group->rows();
    ASSERT_FALSE(rows.empty());
    KitButton* online = rows.back();
    EXPECT_EQ(online->objectName(), QStringLiteral("mac.settings.speechEngine.online"));
    online->setFocus(Qt::TabFocusReason);
    QTest::keyClick(online, Qt::Key_Space);
    rig.settle();

    ASSERT_EQ(rig.settings.model->speechEngine(), SpeechEngineKind::online);
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr) << "the rebuild dropped the focus";
    EXPECT_EQ(focused->objectName(), QStringLiteral("mac.settings.speechEngine.online"));
    EXPECT_NE(focused, online) << "the page was not rebuilt";
}

} // namespace
} // namespace orlune::settingspanetest
