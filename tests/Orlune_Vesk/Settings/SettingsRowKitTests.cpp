// The settings row kit and the cleanup sheet offscreen: what each row shows and reads as, and
// that it reports a change only through its binding or callback.

#include "OrluneUI/Content/Cleanup/CleanupTransparencyContent.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "Orlune_Vesk/Settings/CleanupTransparencySheet.hpp"
#include "Orlune_Vesk/Settings/SettingsRowKit.hpp"
#include "Orlune_Vesk/Settings/TestConnectionRow.hpp"
#include "tests/OrluneUI/Kit/KitTestSupport.hpp"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace orlune {
namespace {

TEST(SettingsRowKit, ASubtitleShowsOnlyWhenGivenAndAnEmptyOneStillTakesItsLine) {
    test::Window w;
    SettingsRowLabel none("Title", std::nullopt, &w.root);
    SettingsRowLabel empty("Title", QString(), &w.root);
    EXPECT_EQ(none.subtitle(), nullptr);
    ASSERT_NE(empty.subtitle(), nullptr);
    EXPECT_GT(empty.sizeHint().height(), none.sizeHint().height());
    SettingsValueRow value("Saved audio", "None", &w.root);
    EXPECT_EQ(value.label()->subtitle(), nullptr) << "value rows never show a subtitle";
    SettingsGroup group("Global dictation", &w.root);
    EXPECT_EQ(group.header()->text(), QStringLiteral("GLOBAL DICTATION"));
}

TEST(SettingsRowKit, ALongSubtitleWrapsInsteadOfBeingCut) {
    test::Window w;
    SettingsRowLabel label("Auto-insert permission",
                           QString("Turn on the desktop's accessibility to paste dictation into "
                                   "other apps automatically. ")
                               .repeated(3),
                           &w.root);
    EXPECT_GT(label.heightForWidth(200), label.heightForWidth(800));
}

TEST(SettingsRowKit, ThePickerShowsTheCallersSelectionUntilTheCallerRebuildsIt) {
    test::Window w;
    std::vector<std::string> chosen;
    SettingsPickerRow row(
        "Dictation language", "en-US", {{"en-US", "en-US"}, {"de-DE", "de-DE"}},
        [&](const std::string& id) { chosen.push_back(id); }, &w.root);
    Q_EMIT row.picker()->activated(1);
    EXPECT_EQ(chosen, std::vector<std::string>{"de-DE"});
    EXPECT_EQ(row.picker()->currentText().toStdString(), "en-US");
    EXPECT_EQ(row.picker()->accessibleName().toStdString(), "Dictation language");
}

TEST(SettingsRowKit, ActionLinkToggleAndDestinationRowsReportOnceAndReadAsTheyShould) {
    test::Window w;
    int actions = 0;
    SettingsActionRow plain(
        "Default folder", QString("Unfiled"), "Choose\u2026", false, [&] { ++actions; }, &w.root);
    SettingsActionRow destructive("Clear saved audio", std::nullopt, "Clear", true, nullptr,
                                  &w.root);
    EXPECT_FALSE(plain.button()->isDestructive());
    EXPECT_TRUE(destructive.button()->isDestructive());
    plain.button()->click();
    EXPECT_EQ(actions, 1);
    SettingsActionRow none("Microphone access", std::nullopt, QString(), false, nullptr, &w.root);
    EXPECT_EQ(none.button(), nullptr) << "nothing to open: no dead button";

    std::vector<QUrl> opened;
    SettingsLinkRow link(
        "Privacy Policy", QString("What Orlune stores"), QUrl("https://example.com/privacy"),
        [&](const QUrl& url) { opened.push_back(url); }, &w.root);
    EXPECT_EQ(test::spoken(link.link()).name,
              QStringLiteral("Open Privacy Policy in your browser"));
    link.link()->click();
    EXPECT_EQ(opened, std::vector<QUrl>{QUrl("https://example.com/privacy")});

    bool on = false;
    SettingsToggleRow toggle("Auto-title", QString("Name new dictations & notes for you"),
                             Binding<bool>::of(on), &w.root);
    EXPECT_EQ(test::spoken(toggle.toggle()).role, QAccessible::CheckBox);
    EXPECT_FALSE(test::spoken(toggle.toggle()).state.checked);
    toggle.toggle()->click();
    EXPECT_TRUE(on);
    EXPECT_EQ(test::spoken(toggle.toggle()).value, QStringLiteral("On"));
    EXPECT_TRUE(test::spoken(toggle.toggle()).state.checked) << "the switch says it is on";

    int opens = 0;
    SettingsDestinationRow destination(
        "Library", "Unfiled \u00b7 Auto-title on", "tray.full", [&] { ++opens; }, &w.root);
    destination.setGeometry(0, 0, 420, destination.heightForWidth(420));
    w.show();
    EXPECT_EQ(test::spoken(&destination).name,
              QStringLiteral("Library, Unfiled \u00b7 Auto-title on"));
    EXPECT_EQ(test::spoken(&destination).role, QAccessible::Button);
    // The chevron's end and the gap in the middle are the same button.
    QTest::mouseClick(&destination, Qt::LeftButton, {}, QPoint(410, 20));
    QTest::mouseClick(&destination, Qt::LeftButton, {}, QPoint(300, 20));
    EXPECT_EQ(opens, 2);
    // Return opens it too, as Space does.
    QApplication::setActiveWindow(&w.root);
    destination.setFocus(Qt::TabFocusReason);
    QTest::keyClick(&destination, Qt::Key_Return);
    QTest::keyClick(&destination, Qt::Key_Space);
    EXPECT_EQ(opens, 4);
}

// A disclosure reads as expandable, expanded while open, and not as a checked button.
TEST(SettingsRowKit, ADisclosureSaysWhetherItIsExpanded) {
    test::Window w;
    SettingsDisclosureButton disclosure(
        "Connection settings",
        {OrluneFonts::body(), OrluneColors::textPrimary, OrluneColors::textTertiary}, &w.root);
    w.show();
    EXPECT_TRUE(test::spoken(&disclosure).state.expandable);
    EXPECT_FALSE(test::spoken(&disclosure).state.expanded);
    EXPECT_FALSE(test::spoken(&disclosure).state.checkable);
    disclosure.click();
    EXPECT_TRUE(test::spoken(&disclosure).state.expanded);
    disclosure.click();
    EXPECT_FALSE(test::spoken(&disclosure).state.expanded);
}

TEST(TestConnectionRow, TheOutcomeShowsOnlyAfterATestAndTheButtonWaitsWhileOneRuns) {
    test::Window w;
    int tests = 0;
    TestConnectionRow row({false, std::nullopt, [&] { ++tests; }}, &w.root);
    w.show();
    EXPECT_TRUE(row.outcomeLine()->isHidden());
    row.testButton()->click();
    EXPECT_EQ(tests, 1);
    row.update({true, PolishingAPIConnectionTest::Result::success(), [&] { ++tests; }});
    EXPECT_FALSE(row.testButton()->isEnabled());
    EXPECT_TRUE(row.outcomeLine()->isHidden()) << "an earlier outcome hides while testing";
    row.update({false, PolishingAPIConnectionTest::Result::success(), [&] { ++tests; }});
    EXPECT_EQ(row.outcome()->text(), QStringLiteral("Connected"));
    row.update({false, PolishingAPIConnectionTest::Result::failed("The server said no. Twice."),
                [&] { ++tests; }});
    EXPECT_EQ(row.outcome()->text(), QStringLiteral("The server said no. Twice."));
}

TEST(CleanupTransparencySheet, DoneReturnAndEscapeCloseItAndAChangeRedrawsIt) {
    for (const int key : {0, static_cast<int>(Qt::Key_Return), static_cast<int>(Qt::Key_Escape)}) {
        test::Window w;
        std::string style = "Standard";
        std::function<void()> changed;
        CleanupTransparencySheet::Source source;
        source.read = [&] {
            return CleanupTransparencySheet::Values{
                "Deterministic (on-device)", style, "Off", {}, "prompt"};
        };
        source.changes.push_back([&](std::function<void()> observer) {
            changed = std::move(observer);
            return Subscription();
        });
        CleanupTransparencySheet sheet(source, &w.root);
        sheet.show();
        QApplication::processEvents();
        EXPECT_GE(sheet.minimumWidth(), 480);
        EXPECT_GE(sheet.minimumHeight(), 480);
        style = "Concise";
        changed();
        QApplication::processEvents();
        EXPECT_EQ(test::spoken(sheet.content()->engineRows()[1]).value, QStringLiteral("Concise"));
        if (key == 0) {
            sheet.doneButton()->click();
        } else {
            QTest::keyClick(&sheet, static_cast<Qt::Key>(key));
        }
        QApplication::processEvents();
        EXPECT_FALSE(sheet.isVisible()) << key;
    }
}

} // namespace
} // namespace orlune
