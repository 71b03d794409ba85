#include "Orlune_Vesk/Tray/TrayMenu.hpp"
#include "tests/Orlune_Vesk/Support/DesktopTesting.hpp"

#include <gtest/gtest.h>

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QPixmap>
#include <QScreen>

namespace orlune {
namespace {

using namespace desktoptest;

QStringList visibleTexts(const QMenu& menu) {
    QStringList out;
    for (const QAction* action : menu.actions()) {
        if (action->isVisible() && !action->isSeparator()) {
            out << action->text();
        }
    }
    return out;
}

TEST(TrayMenu, OffersDictationImportAndQuit) {
    ORLUNE_REQUIRE_DESKTOP();
    int toggles = 0;
    int cancels = 0;
    TrayMenu tray({.toggleDictation = [&] { ++toggles; },
                   .cancelDictation = [&] { ++cancels; },
                   .importAudio = {},
                   .quit = {}});
    // A bare X server hosts no tray: the menu exists all the same.
    EXPECT_FALSE(tray.show());
    tray.setStatus(QStringLiteral("Ctrl+Shift+Space to dictate"));
    tray.setImportEnabled(false);
    EXPECT_EQ(visibleTexts(*tray.menu()),
              (QStringList{"Ctrl+Shift+Space to dictate", "Start Dictation",
                           "Import Audio File\u2026", "Quit Orlune"}));
    tray.setRunning(true);
    EXPECT_EQ(visibleTexts(*tray.menu()),
              (QStringList{"Ctrl+Shift+Space to dictate", "Finish Dictation", "Cancel Dictation",
                           "Import Audio File\u2026", "Quit Orlune"}));
    tray.menu()->actions()[2]->trigger();
    EXPECT_EQ(toggles, 1);
    tray.setRunning(false);
    const QAction* importItem = nullptr;
    for (const QAction* action : tray.menu()->actions()) {
        if (action->text() == QStringLiteral("Import Audio File\u2026")) {
            importItem = action;
        }
    }
    ASSERT_NE(importItem, nullptr);
    EXPECT_FALSE(importItem->isEnabled());
    // No take holds the session: the import is offered.
    tray.setImportEnabled(true);
    EXPECT_TRUE(importItem->isEnabled());

    // A failed upload's recording is kept: its two actions appear, and wait while it is sent.
    int sends = 0;
    int discards = 0;
    TrayMenu kept({.toggleDictation = {},
                   .cancelDictation = {},
                   .sendKeptUploadAgain = [&] { ++sends; },
                   .discardKeptUpload = [&] { ++discards; },
                   .importAudio = {},
                   .quit = {}});
    kept.setStatus(QStringLiteral("Online transcription failed"));
    kept.setKeptUpload(true, true);
    EXPECT_EQ(visibleTexts(*kept.menu()),
              (QStringList{"Online transcription failed", "Start Dictation", "Send again",
                           "Discard", "Import Audio File\u2026", "Quit Orlune"}));
    for (QAction* action : kept.menu()->actions()) {
        if (action->text() == QStringLiteral("Send again") ||
            action->text() == QStringLiteral("Discard")) {
            action->trigger();
        }
    }
    EXPECT_EQ(sends, 1);
    EXPECT_EQ(discards, 1);
    // Its picture too (build/<preset>/tray-menu-kept.png).
    kept.menu()->popup(QPoint(40, 40));
    ASSERT_TRUE(spinUntil([&] { return kept.menu()->isVisible(); }));
    spinFor(300ms);
    QGuiApplication::primaryScreen()
        ->grabWindow(0, 0, 0, 400, 300)
        .save(QStringLiteral(ORLUNE_BINARY_DIR "/tray-menu-kept.png"));
    kept.menu()->hide();
    kept.setKeptUpload(true, false);
    for (const QAction* action : kept.menu()->actions()) {
        if (action->text() == QStringLiteral("Send again")) {
            EXPECT_FALSE(action->isEnabled());
        }
    }
    kept.setKeptUpload(false, false);
    EXPECT_FALSE(visibleTexts(*kept.menu()).contains(QStringLiteral("Discard")));

    // A picture of the open menu for the record (build/<preset>/tray-menu.png).
    tray.menu()->popup(QPoint(40, 40));
    ASSERT_TRUE(spinUntil([&] { return tray.menu()->isVisible(); }));
    spinFor(300ms);
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, 0, 0, 400, 300);
    EXPECT_FALSE(shot.isNull());
    shot.save(QStringLiteral(ORLUNE_BINARY_DIR "/tray-menu.png"));
    tray.menu()->hide();
}

TEST(TrayMenu, OffersTheMainWindowAndItsSettingsWhereTheApplicationGivesThem) {
    ORLUNE_REQUIRE_DESKTOP();
    int windows = 0;
    int settings = 0;
    TrayMenu tray({.toggleDictation = {},
                   .cancelDictation = {},
                   .openWindow = [&] { ++windows; },
                   .openSettings = [&] { ++settings; },
                   .importAudio = {},
                   .quit = {}});
    tray.setStatus(QStringLiteral("Ctrl+Shift+Space to dictate"));
    EXPECT_EQ(visibleTexts(*tray.menu()),
              (QStringList{"Ctrl+Shift+Space to dictate", "Start Dictation", "Open Orlune",
                           "Open Settings\u2026", "Import Audio File\u2026", "Quit Orlune"}));
    for (QAction* action : tray.menu()->actions()) {
        if (action->objectName() == QStringLiteral("openWindow") ||
            action->objectName() == QStringLiteral("openSettings")) {
            action->trigger();
        }
    }
    EXPECT_EQ(windows, 1);
    EXPECT_EQ(settings, 1);
}

} // namespace
} // namespace orlune
