// The application as a user runs it: orlune-vesk on the private X server, session bus and
// sound server; the hot key pressed with xdotool; speech played into the pipe source; the text
// arriving in the test window and the dictation in the library.

#include "Core/Async/RunBlocking.hpp"
#include "Core/Async/ThreadPool.hpp"
#include "OrluneData/Store/SqliteDictationStore.hpp"
#include "tests/Orlune_Vesk/Support/DesktopTesting.hpp"
#include "tests/Support/Audio/PulseTestServer.hpp"
#include "tests/Support/Audio/SpeechFixtures.hpp"
#include "tests/Support/Files/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>

namespace orlune {
namespace {

using namespace desktoptest;

TEST(EndToEnd, HotKeySpeechCleanupDeliveryAndLibrary) {
    ORLUNE_REQUIRE_DESKTOP();
    const auto server = testsupport::PulseTestServer::fromEnvironment();
    ORLUNE_REQUIRE_PULSE(server);
    const testsupport::TempDirectory home("orlune-e2e");
    const auto raw = server->makeSpeech("go forward ten meters", 4.0, home.path());

    resetFocus();
    OrluneProcess app(home.path());
    ASSERT_TRUE(app.waitReady());
    // Says once that there is no tray under a bare X server.
    EXPECT_NE(std::find(app.lines().begin(), app.lines().end(),
                        "orlune-vesk: the desktop has no tray; running without an icon."),
              app.lines().end());

    TextWindow window({.title = "notes", .accessible = true});
    ASSERT_TRUE(window.waitReady());
    window.focus();
    spinFor(500ms); // the window registers its widgets on the accessibility bus

    ASSERT_EQ(xdotool({"key", "ctrl+shift+space"}), 0);
    ASSERT_TRUE(spinUntil([&] { return server->recording(); }, 60s));
    {
        testsupport::PulseFeeder feeder(server->fifo(), raw);
        ASSERT_TRUE(feeder.wait());
    }
    spinFor(300ms); // let the last buffers through
    ASSERT_EQ(xdotool({"key", "ctrl+shift+space"}), 0);

    ASSERT_TRUE(spinUntil(
        [&] {
            window.poll();
            return !window.text().empty();
        },
        120s));
    // The on-device recogniser's words for synthetic speech vary; that some arrived is the point.
    const std::string delivered = window.text();
    std::cout << "delivered: " << delivered << "\n";
    // And on the clipboard, which the application holds.
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), delivered);

    // The same text is in the library.
    ThreadPool workers(1);
    const auto store = SqliteDictationStore::makePersistent(false, workers);
    std::vector<Dictation> saved = runBlocking(store->allDictations());
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].text(), delivered);
    // Then filed and given its automatic title.
    EXPECT_TRUE(spinUntil(
        [&] {
            saved = runBlocking(store->allDictations());
            return saved.size() == 1 && saved[0].title.has_value();
        },
        30s));
}

TEST(EndToEnd, ALibraryThatCannotOpenRunsInMemoryAndSaysSo) {
    ORLUNE_REQUIRE_DESKTOP();
    const testsupport::TempDirectory home("orlune-degraded");
    // A file where the data folder should be: the library cannot be created.
    std::ofstream(home.path() / "data") << "not a folder";
    resetFocus();
    OrluneProcess app(home.path());
    ASSERT_TRUE(app.waitReady());
    EXPECT_NE(std::find(app.lines().begin(), app.lines().end(),
                        "orlune-vesk: The library runs in memory: nothing saved in this session "
                        "will be kept."),
              app.lines().end());
}

} // namespace
} // namespace orlune
