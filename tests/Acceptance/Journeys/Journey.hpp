#pragma once

#include "Core/Records/Dictation.hpp"
#include "Core/Records/Note.hpp"
#include "tests/Acceptance/Harness/Harness.hpp"
#include "tests/Support/Files/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace orlune::acceptance {

// A journey's desktop: the tray host, then orlune-vesk with folders of its own, ready and with
// its icon in the tray; the keyboard; the library it saves into, read through the store.
class Journey : public testing::Test {
protected:
    void SetUp() override;

    // Starts orlune-vesk (once the tray host is up) and waits until it is ready and its icon
    // is registered.
    void startApplication();
    // The dictations the application saved, read through the library store.
    std::vector<Dictation> library() const;
    // Puts dictations and notes into the library before the application starts.
    void seed(const std::vector<Dictation>& dictations, const std::vector<Note>& notes = {});
    // The clipboard's text as another program reads it.
    static std::string clipboard();
    // Puts text on the clipboard (this process owns it until the application takes it).
    static void setClipboard(const std::string& text);
    // Gives the X input focus to the window of `window`'s process that carries its title.
    static bool focusWindow(const Element& window);
    // The main window, once it is on the accessibility bus.
    Element mainWindow() const;
    // A screenshot of the private desktop for people to look at:
    // build/<preset>/journey-pictures/<name>.png.
    static void picture(const std::string& name);

    testsupport::TempDirectory home_{"orlune-journey"};
    TrayHost tray_;
    Keyboard keyboard_;
    std::unique_ptr<VeskApplication> app_;
};

} // namespace orlune::acceptance
