#include "tests/Acceptance/Journeys/Journey.hpp"

#include "Core/Async/RunBlocking.hpp"
#include "Core/Async/ThreadPool.hpp"
#include "OrluneData/Store/SqliteDictationStore.hpp"
#include "tests/Orlune_Vesk/Support/DesktopTesting.hpp"
#include "tests/Support/Process/ScopedEnvironment.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <cstdint>
#include <optional>

namespace orlune::acceptance {

void Journey::SetUp() {
    ORLUNE_REQUIRE_DESKTOP();
    ASSERT_TRUE(tray_.active()) << "another tray watcher owns the session bus's name";
    ASSERT_TRUE(keyboard_.available()) << "no XTest on the private X server";
    desktoptest::resetFocus();
}

void Journey::startApplication() {
    app_ = std::make_unique<VeskApplication>(home_.path());
    ASSERT_TRUE(app_->waitReady()) << "orlune-vesk did not say it was ready";
    ASSERT_TRUE(tray_.waitForIcon(app_->pid())) << "orlune-vesk showed no icon in the tray";
}

std::vector<Dictation> Journey::library() const {
    const testsupport::ScopedEnvironment folder(
        {{"XDG_DATA_HOME", (home_.path() / "data").string()}});
    ThreadPool workers(1);
    const auto store = SqliteDictationStore::makePersistent(false, workers);
    return runBlocking(store->allDictations());
}

void Journey::seed(const std::vector<Dictation>& dictations, const std::vector<Note>& notes) {
    const testsupport::ScopedEnvironment folder(
        {{"XDG_DATA_HOME", (home_.path() / "data").string()}});
    ThreadPool workers(1);
    const auto store = SqliteDictationStore::makePersistent(false, workers);
    for (const Dictation& dictation : dictations) {
        runBlocking(store->saveDictation(dictation));
    }
    for (const Note& note : notes) {
        runBlocking(store->upsertNote(note));
    }
}

bool Journey::focusWindow(const Element& window) {
    // By its title; a window whose accessible name says more than its title ("Move to" is the
    // sheet "Move to folder") by its place.
    const std::optional<Rect> place = window.extents();
    std::optional<std::uint32_t> there;
    for (const screen::Window& candidate : screen::windows()) {
        if (candidate.pid != window.processId()) {
            continue;
        }
        if (candidate.title == window.name()) {
            return screen::focus(candidate.id);
        }
        if (place && candidate.x == place->x && candidate.y == place->y &&
            candidate.width == place->width && candidate.height == place->height) {
            there = candidate.id;
        }
    }
    return there && screen::focus(*there);
}

std::string Journey::clipboard() {
    return QGuiApplication::clipboard()->text().toStdString();
}

void Journey::setClipboard(const std::string& text) {
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

void Journey::picture(const std::string& name) {
    const std::filesystem::path folder =
        std::filesystem::path(ORLUNE_BINARY_DIR) / "journey-pictures";
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(screen::saveScreenshot(folder / (name + ".png"))) << name;
}

Element Journey::mainWindow() const {
    return waitFor(app_->process().accessible(), {.role = "frame", .name = "Orlune"}, 60s);
}

} // namespace orlune::acceptance
