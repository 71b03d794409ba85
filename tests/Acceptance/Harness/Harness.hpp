#pragma once

// The acceptance harness: the built application driven from outside its process, the way a
// person and a screen reader reach it. A journey includes this header and, under the test
// services (scripts/services: the private X server, session bus, accessibility bus and sound
// server), goes like this:
//
//     TEST_F(Journey, SomethingAPersonDoes) {             // Journeys/Journey.hpp: tray host,
//         ASSERT_NO_FATAL_FAILURE(startApplication());      // orlune-vesk, keyboard, library
//         ASSERT_TRUE(tray_.click("Import Audio File…"));  // TrayHost: the icon's menu
//         const Element panel = waitFor(app_->process().accessible(),
//                                       {.role = "dialog", .name = "Choose audio…"});
//         const Element field = waitFor(panel, {.role = "text", .name = "File name:"});
//         field.grabFocus();
//         keyboard_.type("/path/to/file.wav");                // Keyboard: real XTest events
//         find(panel, {.role = "push button", .name = "Import"}).act("Press");
//         EXPECT_TRUE(auditWindow(panel, keyboard_).empty());  // Audit: names, roles, Tab
//     }
//
// Pieces, each documented in its header:
//   Accessible.hpp   Element (role, name, id, states, text, value, actions, focus, path),
//                    Match, find / findAll / waitFor / focused, applications, dumpTree.
//   Keyboard.hpp     key combinations and typing through XTest.
//   Controls.hpp     a field filled and a combo box's entry chosen as a person does, by keys.
//   Screen.hpp       screenshots, top-level windows by pid and title (and WM_CLASS), the X
//                    input focus.
//   TrayHost.hpp     the desktop's tray: an application's StatusNotifierItem and its menu.
//   Application.hpp  any program on the desktop (a foreign application too: started with its
//                    own environment, its output, its accessible tree, its window, its text
//                    read back) and VeskApplication, orlune-vesk with private folders.
//   Audit.hpp        the accessibility audit of one window, findings by path.
//   BusListener.hpp  every event one application puts on the accessibility bus, as another
//                    program listening there gets it.
//   FailureArtifacts.hpp  what a failing test leaves: screen.png, tree.txt and report.txt.
//
// Waits run Qt's loop (this process serves the tray watcher and reads the clipboard) and use
// generous time-outs; nothing sleeps for a fixed time where a condition can be waited for.

#include "tests/Acceptance/Harness/Accessible.hpp"
#include "tests/Acceptance/Harness/Application.hpp"
#include "tests/Acceptance/Harness/Audit.hpp"
#include "tests/Acceptance/Harness/BusListener.hpp"
#include "tests/Acceptance/Harness/Controls.hpp"
#include "tests/Acceptance/Harness/FailureArtifacts.hpp"
#include "tests/Acceptance/Harness/Keyboard.hpp"
#include "tests/Acceptance/Harness/Screen.hpp"
#include "tests/Acceptance/Harness/TrayHost.hpp"
