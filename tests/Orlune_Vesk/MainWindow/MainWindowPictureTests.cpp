// Pictures of the main window in each state, light and dark, for people to look at:
// build/<preset>/main-window/<scale>x/<appearance>/<state>.png (run with QT_SCALE_FACTOR=2 for
// the doubled pixel ratio). Each picture is checked to be the window's size and drawn on the
// appearance's canvas colour, with no text cut, no part outside its parent, no scroll bar over
// content that fits, and every control's focus seen at 3:1 round it.

#include "OrluneSpeech/Online/KeptUploadRecordings.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "Orlune_Vesk/Panes/History/HistoryListView.hpp"
#include "tests/Orlune_Vesk/MainWindow/WindowRig.hpp"
#include "tests/Support/Pictures/PictureChecks.hpp"
#include "tests/Support/Process/ScopedEnvironment.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <cmath>
#include <fstream>
#include <functional>

namespace orlune::windowtest {
namespace {

Dictation sample(std::string raw, std::optional<std::string> cleaned, double minutesAgo,
                 bool pinned = false) {
    Dictation d;
    d.id = Uuid::random();
    d.createdAt = Date::fromSecondsSinceReferenceDate(Date::now().secondsSinceReferenceDate() -
                                                      minutesAgo * 60);
    d.rawText = std::move(raw);
    d.cleanedText = std::move(cleaned);
    d.duration = Duration::seconds(6);
    d.localeIdentifier = "en-US";
    d.pinned = pinned;
    return d;
}

std::vector<Dictation> aFewCards() {
    return {
        sample("um remind me to call the framer on tuesday about the oak frame",
               "Remind me to call the framer on Tuesday about the oak frame.", 5),
        sample("pick up oak frame call the framer book the van", std::nullopt, 50, true),
        sample("the meeting moved to thursday at three so let the team know",
               "The meeting moved to Thursday at 3, so let the team know.", 200),
        sample("buy more stain and two brushes", "Buy more stain and two brushes.", 1500),
    };
}

HistoryListView* historyOf(MainWindowView& window) {
    return dynamic_cast<HistoryListView*>(window.paneView());
}

struct State {
    const char* name;
    bool seeded;
    std::function<void(WindowRig&)> reach;
};

const std::vector<State>& states() {
    static const std::vector<State> all{
        {"empty-library", false, [](WindowRig&) {}},
        {"a-few-cards", true, [](WindowRig&) {}},
        {"grid", true,
         [](WindowRig& r) {
             // The pane follows the stored layout.
             r.model->settings().setLibraryLayout(LibraryLayout::grid);
         }},
        {"search-no-matches", true,
         [](WindowRig& r) { historyOf(*r.window)->setSearchText("zebra"); }},
        {"import-progress", true,
         [](WindowRig& r) { r.model->setAudioImportStatus(AudioImportStatus::importing(3)); }},
        {"import-finished-with-issues", true,
         [](WindowRig& r) {
             r.model->setAudioImportStatus(AudioImportStatus::finished({2, 1}));
         }},
        {"import-cancelled", true,
         [](WindowRig& r) {
             r.model->setAudioImportStatus(AudioImportStatus::finished({1, 2}, true));
         }},
        {"kept-uploads", true,
         [](WindowRig& r) {
             const auto kept = r.model->workspace()->keptUploads();
             for (int i = 0; i < 2; ++i) {
                 const std::filesystem::path take =
                     r.folder.path() / (Uuid::random().uuidString() + ".m4a");
                 std::ofstream(take) << std::string(40'000 * (i + 1), 'a');
                 kept->keep(take);
             }
             // Shown as the pane is built.
             r.window->selectPane(Pane::notes);
             r.settle();
             r.window->selectPane(Pane::history);
         }},
        {"delete-with-undo", true,
         [](WindowRig& r) {
             HistoryListView* pane = historyOf(*r.window);
             pane->remove(r.model->history()->dictations().front());
         }},
        {"pane-not-built-yet", true, [](WindowRig& r) { r.window->selectPane(Pane::style); }},
    };
    return all;
}

TEST(MainWindowPictures, EveryStateInBothAppearances) {
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        for (const State& state : states()) {
            SCOPED_TRACE(state.name);
            // Kept recordings live in the caches: each state's own.
            const testsupport::TempDirectory caches{"orlune-picture-caches"};
            const testsupport::ScopedEnvironment environment{
                {{"XDG_CACHE_HOME", caches.path().string()}}};
            WindowRig r;
            if (state.seeded) {
                r.seed(aFewCards());
            }
            r.open();
            KitEnvironment::setAppearance(r.window.get(), appearance);
            r.window->resize(1080, 720);
            r.settle();
            ASSERT_NE(historyOf(*r.window), nullptr);
            state.reach(r);
            r.settle();
            // Nothing cut, nothing outside its parent, no scroll bar over what fits, and every
            // control's focus seen at 3:1 on its outline.
            EXPECT_EQ(testsupport::lines(testsupport::layoutFindings(r.window.get())), "");
            r.window->activateWindow();
            QApplication::setActiveWindow(r.window.get());
            EXPECT_EQ(testsupport::lines(testsupport::focusFindings(r.window.get())), "");
            r.settle();
            const QPixmap shot = r.window->grab();
            const double ratio = shot.devicePixelRatio();
            EXPECT_EQ(shot.width(), static_cast<int>(std::lround(1080 * ratio)));
            const QImage image = shot.toImage();
            EXPECT_EQ(image.pixelColor(2, static_cast<int>(std::lround(700 * ratio))).rgb(),
                      OrluneColors::background.resolve(appearance).rgb());
            const QString folder = QStringLiteral(ORLUNE_MAIN_WINDOW_PICTURES "/%1x/%2")
                                       .arg(ratio)
                                       .arg(appearance == Appearance::dark ? "dark" : "light");
            QDir().mkpath(folder);
            EXPECT_TRUE(shot.save(folder + "/" + state.name + ".png"));
        }
    }
}

} // namespace
} // namespace orlune::windowtest
