// What each control of every window is to a screen reader, read from outside the process: the
// control table of the History pane with cards, the Notes pane with an open note, every settings
// page and every sheet. A switch is a check box whose checked state Space flips, a one-of-N
// choice a radio group with one Tab stop whose arrows move and choose, a combo box is labelled
// by its title. Each table is printed, so that a run shows what a screen reader reads.

#include "tests/Acceptance/Harness/Audit.hpp"
#include "tests/Acceptance/Harness/BusListener.hpp"
#include "tests/Acceptance/Journeys/Journey.hpp"
#include "tests/Orlune_Vesk/Support/DesktopTesting.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>

namespace orlune::acceptance {
namespace {

using desktoptest::spinUntil;

Dictation card(std::string raw, std::string cleaned, double minutesAgo) {
    Dictation d;
    d.id = Uuid::random();
    d.createdAt = Date::fromSecondsSinceReferenceDate(Date::now().secondsSinceReferenceDate() -
                                                      minutesAgo * 60);
    d.rawText = std::move(raw);
    d.cleanedText = std::move(cleaned);
    d.duration = Duration::seconds(6);
    d.localeIdentifier = "en-US";
    return d;
}

std::vector<Dictation> cards() {
    return {card("um remind me to call the framer on tuesday",
                 "Remind me to call the framer on Tuesday.", 5),
            card("buy more stain and two brushes", "Buy more stain and two brushes.", 90)};
}

Note note() {
    Note n;
    n.id = Uuid::random();
    n.title = "Workshop plan";
    n.body = "Sand the oak frame, then stain it.";
    n.createdAt = Date::now();
    n.updatedAt = n.createdAt;
    return n;
}

// The choices that would start a download or change what the run relies on.
const ControlTableOptions kSettings{.leaveAlone = {"Nemotron", "Parakeet", "Moonshine",
                                                   "Online transcription", "System speech engine",
                                                   "API / server", "Apple Intelligence", "Basic",
                                                   "Local model", "Global shortcut"}};

// Prints a window's control table and expects every row sound.
void expectSound(const Element& window, Keyboard& keyboard, const std::string& what,
                 const ControlTableOptions& options = {}) {
    SCOPED_TRACE(what);
    const std::vector<ControlRow> rows = controlTable(window, keyboard, options);
    std::cout << "control table of " << what << ":\n" << describe(rows);
    EXPECT_EQ(problems(rows), "");
}

// Runs an element's first action (a menu item's, a button's).
bool activate(const Element& element) {
    const std::vector<std::string> actions = element.actions();
    return !actions.empty() && element.act(actions.front());
}

class ControlJourney : public Journey {
protected:
    void openWindow() {
        seed(cards(), {note()});
        ASSERT_NO_FATAL_FAILURE(startApplication());
        window_ = waitFor(app_->process().accessible(), {.role = "frame", .name = "Orlune"}, 60s);
        ASSERT_TRUE(window_) << "no main window";
        ASSERT_TRUE(waitFor(window_, {.role = "list", .name = "Dictations"}, 60s))
            << "the History pane shows no cards";
    }
    // The sidebar's pane `downs` rows below History, chosen by the keyboard.
    void choosePane(int downs, const Match& shown) {
        ASSERT_TRUE(focusWindow(window_));
        const Element panes = waitFor(window_, {.role = "list", .name = "Panes"});
        ASSERT_TRUE(panes);
        ASSERT_TRUE(tabInto(panes)) << "Tab never reached the sidebar";
        ASSERT_TRUE(keyboard_.press("Home"));
        for (int i = 0; i < downs; ++i) {
            ASSERT_TRUE(keyboard_.press("Down"));
        }
        ASSERT_TRUE(waitFor(window_, shown, 30s)) << "the pane did not show";
    }
    // Tab round until the keyboard is in `list` (on it or one of its rows), as a keyboard user
    // goes there.
    bool tabInto(const Element& list) {
        const auto inside = [&] {
            const Element now = focused(window_);
            return now && (now.isSame(list) || now.parent().isSame(list));
        };
        for (int press = 0; press < 40 && !inside(); ++press) {
            keyboard_.press("Tab");
            spinUntil(inside, 1s);
        }
        return inside();
    }
    // The dialog named `name` that an action opened.
    Element sheet(const std::string& name) {
        return waitFor(app_->process().accessible(), {.role = "dialog", .name = name}, 30s);
    }
    // Closes a sheet with Escape and waits until it is gone.
    void closeSheet(const Element& dialog, const std::string& name) {
        ASSERT_TRUE(focusWindow(dialog));
        ASSERT_TRUE(keyboard_.press("Escape"));
        EXPECT_TRUE(spinUntil(
            [&] { return !find(app_->process().accessible(), {.role = "dialog", .name = name}); },
            30s))
            << name << " did not close";
    }
    // The keyboard on the cards (the first one current).
    bool onTheCards() {
        const Element list = waitFor(window_, {.role = "list", .name = "Dictations"});
        return list && tabInto(list);
    }
    // Qt leaves pop-up menus out of the tree; a screen reader follows their entries by the
    // focus, and so does this: Down until an entry `wanted` takes it (heard on `bus`), then
    // Return.
    bool chooseFromMenu(const BusListener& bus,
                        const std::function<bool(const std::string&)>& wanted) {
        const auto onEntry = [&] {
            const std::vector<BusEvent> events = bus.events();
            for (auto e = events.rbegin(); e != events.rend(); ++e) {
                if (e->type == "object:state-changed:focused" && e->detail1 == 1) {
                    return e->sourceRole == "menu item" && wanted(e->sourceName);
                }
            }
            return false;
        };
        bool reached = false;
        for (int press = 0; press < 8 && !reached; ++press) {
            keyboard_.press("Down");
            reached = spinUntil(onEntry, 3s);
        }
        return reached && keyboard_.press("Return");
    }
    // A card's context menu entry, chosen from the keyboard (Shift+F10, as on a keyboard with no
    // Menu key).
    void cardMenu(const std::string& entry) {
        ASSERT_TRUE(focusWindow(window_));
        ASSERT_TRUE(onTheCards());
        const BusListener bus(app_->pid());
        ASSERT_TRUE(bus.listening());
        ASSERT_TRUE(keyboard_.press("shift+F10"));
        ASSERT_TRUE(chooseFromMenu(bus, [&](const std::string& name) { return name == entry; }))
            << "no menu entry " << entry;
    }

    Element window_;
};

TEST_F(ControlJourney, TheLibraryPanesControlsReadTrueAndTheirKeysChangeThem) {
    ASSERT_NO_FATAL_FAILURE(openWindow());
    expectSound(window_, keyboard_, "the History pane with cards");

    // The Notes pane with its note open.
    ASSERT_NO_FATAL_FAILURE(choosePane(1, {.role = "list", .name = "Notes"}));
    const Element rows = waitFor(window_, {.role = "list", .name = "Notes"});
    ASSERT_TRUE(tabInto(rows));
    ASSERT_TRUE(keyboard_.press("Return"));
    ASSERT_TRUE(waitFor(window_, {.role = "text", .name = "Title"}, 30s)) << "no note opened";
    expectSound(window_, keyboard_, "the Notes pane with an open note");
}

TEST_F(ControlJourney, TheSettingsPagesControlsReadTrueAndTheirKeysChangeThem) {
    ASSERT_NO_FATAL_FAILURE(openWindow());
    ASSERT_TRUE(tray_.click("Open Settings\u2026"));
    ASSERT_TRUE(waitFor(window_, {.role = "heading", .name = "Settings"}, 60s));
    for (const std::string title :
         {"Dictation", "Polish & Style", "Global shortcut", "Library", "Privacy & Data"}) {
        Element row;
        for (const Element& button : findAll(window_, {.role = "push button"})) {
            if (button.name().rfind(title + ", ", 0) == 0) {
                row = button;
            }
        }
        ASSERT_TRUE(row) << title;
        ASSERT_TRUE(row.act("Press"));
        ASSERT_TRUE(waitFor(window_, {.role = "heading", .name = title}, 30s)) << title;
        expectSound(window_, keyboard_, "the " + title + " page", kSettings);
        const Element back = waitFor(window_, {.role = "push button", .name = "Back to Settings"});
        ASSERT_TRUE(back);
        ASSERT_TRUE(back.act("Press"));
        ASSERT_TRUE(waitFor(window_, {.role = "heading", .name = "Settings"}, 30s));
    }
}

TEST_F(ControlJourney, EverySheetsControlsReadTrueAndTheirKeysChangeThem) {
    ASSERT_NO_FATAL_FAILURE(openWindow());

    // The detail, from Return on a card, and its reshape sheet.
    ASSERT_TRUE(focusWindow(window_));
    ASSERT_TRUE(onTheCards());
    ASSERT_TRUE(keyboard_.press("Return"));
    Element detail;
    ASSERT_TRUE(spinUntil(
        [&] {
            detail = find(app_->process().accessible(), {.role = "dialog"});
            return static_cast<bool>(detail);
        },
        30s))
        << "no detail sheet";
    const std::string detailName = detail.name();
    expectSound(detail, keyboard_, "the detail sheet");
    const Element reshape = waitFor(detail, {.role = "push button", .name = "Reshape"});
    ASSERT_TRUE(reshape) << "no Reshape in the detail";
    if (reshape.is("enabled")) {
        const BusListener bus(app_->pid());
        ASSERT_TRUE(bus.listening());
        ASSERT_TRUE(activate(reshape));
        // Its first style that is no prompt of its own.
        ASSERT_TRUE(chooseFromMenu(bus, [](const std::string& name) {
            return !name.empty() && !name.ends_with("\u2026");
        })) << "no reshape style in the menu";
        const Element preview = sheet("Reshape");
        ASSERT_TRUE(preview) << "no reshape sheet";
        expectSound(preview, keyboard_, "the reshape sheet");
        closeSheet(preview, "Reshape");
    }
    closeSheet(detail, detailName);

    // The re-transcribe sheet and the folder picker, from the card's menu.
    ASSERT_NO_FATAL_FAILURE(cardMenu("Re-transcribe\u2026"));
    const Element again = sheet("Re-transcribe");
    ASSERT_TRUE(again) << "no re-transcribe sheet";
    expectSound(again, keyboard_, "the re-transcribe sheet");
    closeSheet(again, "Re-transcribe");
    ASSERT_NO_FATAL_FAILURE(cardMenu("Move to folder\u2026"));
    const Element folders = sheet("Move to folder");
    ASSERT_TRUE(folders) << "no folder picker";
    expectSound(folders, keyboard_, "the folder picker");
    closeSheet(folders, "Move to folder");

    // The recording sheet of a new dictation (Ctrl+N), cancelled.
    ASSERT_TRUE(focusWindow(window_));
    ASSERT_TRUE(keyboard_.press("ctrl+n"));
    const Element recording = sheet("New dictation");
    ASSERT_TRUE(recording) << "no recording sheet";
    expectSound(recording, keyboard_, "the recording sheet");
    closeSheet(recording, "New dictation");

    // The style edit sheet (F2 on a style card).
    ASSERT_NO_FATAL_FAILURE(choosePane(2, {.role = "push button", .name = "Add style"}));
    const Element styles = waitFor(window_, {.role = "list", .name = "Styles"});
    ASSERT_TRUE(tabInto(styles));
    ASSERT_TRUE(keyboard_.press("F2"));
    const Element edit = sheet("Edit style");
    ASSERT_TRUE(edit) << "no style sheet";
    expectSound(edit, keyboard_, "the style edit sheet");
    closeSheet(edit, "Edit style");

    // The note dictation sheet, from the open note's Dictate.
    ASSERT_NO_FATAL_FAILURE(choosePane(1, {.role = "list", .name = "Notes"}));
    ASSERT_TRUE(tabInto(waitFor(window_, {.role = "list", .name = "Notes"})));
    ASSERT_TRUE(keyboard_.press("Return"));
    const Element dictate = waitFor(window_, {.role = "push button", .name = "Dictate"}, 30s);
    ASSERT_TRUE(dictate) << "no Dictate in the note";
    ASSERT_TRUE(dictate.act("Press"));
    const Element noteSheet = sheet("Dictate into note");
    ASSERT_TRUE(noteSheet) << "no note dictation sheet";
    expectSound(noteSheet, keyboard_, "the note dictation sheet");
    closeSheet(noteSheet, "Dictate into note");

    // The cleanup sheet, from the Polish & Style page.
    ASSERT_TRUE(tray_.click("Open Settings\u2026"));
    ASSERT_TRUE(waitFor(window_, {.role = "heading", .name = "Settings"}, 60s));
    for (const Element& button : findAll(window_, {.role = "push button"})) {
        if (button.name().rfind("Polish & Style, ", 0) == 0) {
            ASSERT_TRUE(button.act("Press"));
        }
    }
    ASSERT_TRUE(waitFor(window_, {.role = "heading", .name = "Polish & Style"}, 30s));
    const Element view = waitFor(window_, {.role = "push button", .name = "View"});
    ASSERT_TRUE(view);
    ASSERT_TRUE(view.act("Press"));
    const Element cleanup = sheet("How cleanup works");
    ASSERT_TRUE(cleanup) << "no cleanup sheet";
    expectSound(cleanup, keyboard_, "the cleanup sheet");
}

} // namespace
} // namespace orlune::acceptance
