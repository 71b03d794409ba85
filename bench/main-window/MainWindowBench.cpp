// The main window over a library of 100,000 dictations, on the offscreen platform, with the
// real root model and workspace (SQLite library in a scratch folder):
//
// - windowShown: from the workspace being ready to the window shown with its first screenful of
//   History cards painted (goal: under 300 ms);
// - searchKeystroke: one keystroke's query set on the pane to the updated list painted, the
//   query alternating between one that every dictation matches and one that none does (goal:
//   under 50 ms);
// - scrollScreenful: the list scrolled by a screenful and painted (goal: under 16 ms);
// - "models_mb": resident memory the window and its models add above the loaded workspace's
//   (goal: under 60 MB); "all_rows_ms" and "all_rows_mb": the rest of the list laid out in the
//   background, a batch per pass of the event loop, until every row's height is known.
//
// The library is filled once; the window is made once and kept for the later figures.

#include "Core/Async/Handle.hpp"
#include "Core/Async/ThreadPool.hpp"
#include "Core/Audio/AudioFileStore.hpp"
#include "Core/Settings/InMemorySettingsStore.hpp"
#include "OrluneFeatures/Library/HistoryViewModel.hpp"
#include "OrluneUI/Async/QtMainExecutor.hpp"
#include "Orlune_Vesk/App/DesktopAppModel.hpp"
#include "Orlune_Vesk/MainWindow/MainWindowView.hpp"
#include "Orlune_Vesk/Panes/History/HistoryListModel.hpp"
#include "Orlune_Vesk/Panes/History/HistoryListView.hpp"
#include "bench/Support/PeakMemory.hpp"
#include "bench/Support/SampleLibrary.hpp"
#include "bench/Support/ScratchFolder.hpp"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <chrono>
#include <cstdlib>
#include <memory>

namespace {

using namespace orlune;
using Clock = std::chrono::steady_clock;

constexpr int kDictations = 100'000;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The library, the loaded workspace and the window, made once.
struct Fixture {
    bench::ScratchFolder folder;
    ThreadPool workers{2};
    QtMainExecutor main;
    std::shared_ptr<DesktopAppModel> model;
    std::unique_ptr<MainWindowView> window;
    HistoryListView* pane = nullptr;
    double shownMs = 0;
    double workspaceMb = 0;
    double windowMb = 0;
    double fullLayoutMs = 0;
    double laidOutMb = 0;

    Fixture() {
        Executor::setMain(&main);
        bench::fillLibrary(folder.path() / "support", kDictations, [](int i) {
            return bench::sampleDictation(i, TranscriptionEngine::appleSpeechAnalyzer);
        });
        WorkspaceFactory::Options options;
        options.main = &main;
        options.workers = &workers;
        options.settingsStore = std::make_shared<InMemorySettingsStore>();
        options.applicationSupport = folder.path() / "support";
        options.audioStore = std::make_shared<AudioFileStore>(folder.path() / "audio");
        model = std::make_shared<DesktopAppModel>(options);
        Handle<void> loading = spawn(main, model->workspace()->load({}));
        while (!loading.done()) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        workspaceMb = bench::PeakMemory::currentMegabytes();

        // The workspace is ready: the window, until its first screenful is painted.
        const Clock::time_point start = Clock::now();
        window = std::make_unique<MainWindowView>(MainWindowView::Inputs{
            .model = model,
            .controller = nullptr,
            .permissions = nullptr,
            .privacySettings = PrivacySettings::none(),
            .executor = &main,
        });
        window->resize(1080, 800);
        window->show();
        pane = dynamic_cast<HistoryListView*>(window->paneView());
        QApplication::processEvents();
        paintList();
        shownMs = millisecondsSince(start);
        windowMb = bench::PeakMemory::currentMegabytes();

        // The rest of the list is laid out a batch at a time while the event loop runs, until
        // the last row has its place: the height of every card is measured on the way.
        const Clock::time_point rest = Clock::now();
        QListView* list = pane->list();
        const QModelIndex last = list->model()->index(list->model()->rowCount() - 1, 0);
        while (list->visualRect(last).isEmpty() && millisecondsSince(rest) < 600'000) {
            QApplication::processEvents();
        }
        fullLayoutMs = millisecondsSince(rest);
        laidOutMb = bench::PeakMemory::currentMegabytes();
    }

    // Paints the list's viewport as the screen would.
    void paintList() {
        QWidget* viewport = pane->list()->viewport();
        QImage frame(viewport->size() * viewport->devicePixelRatioF(),
                     QImage::Format_ARGB32_Premultiplied);
        frame.setDevicePixelRatio(viewport->devicePixelRatioF());
        QPainter painter(&frame);
        viewport->render(&painter);
        painter.end();
        benchmark::DoNotOptimize(frame.constBits());
    }

    int shownRows() const { return pane->listModel()->rowCount(); }
};

// Made on first use and ended before the application object.
std::unique_ptr<Fixture>& made() {
    static std::unique_ptr<Fixture> fixture;
    return fixture;
}

Fixture& fixture() {
    if (!made()) {
        made() = std::make_unique<Fixture>();
    }
    return *made();
}

void windowShown(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.pane);
    }
    state.counters["shown_ms"] = f.shownMs;
    state.counters["models_mb"] = f.windowMb - f.workspaceMb;
    state.counters["all_rows_ms"] = f.fullLayoutMs;
    state.counters["all_rows_mb"] = f.laidOutMb - f.workspaceMb;
    state.counters["rows"] = f.shownRows();
}

void searchKeystroke(benchmark::State& state) {
    Fixture& f = fixture();
    const bool narrowsToNone = state.range(0) == 1;
    int rows = 0;
    double queryMs = 0;
    double eventsMs = 0;
    double paintMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        f.pane->setSearchText(narrowsToNone ? "quarterl" : "quarterlx");
        QApplication::processEvents();
        state.ResumeTiming();
        Clock::time_point step = Clock::now();
        f.pane->setSearchText(narrowsToNone ? "quarterlx" : "quarterl");
        queryMs += millisecondsSince(step);
        step = Clock::now();
        QApplication::processEvents();
        eventsMs += millisecondsSince(step);
        step = Clock::now();
        f.paintList();
        paintMs += millisecondsSince(step);
        rows = f.shownRows();
    }
    const double n = static_cast<double>(state.iterations());
    // Where a keystroke's time goes: the query and the model, the view's layout, the paint.
    state.counters["query_ms"] = queryMs / n;
    state.counters["layout_ms"] = eventsMs / n;
    state.counters["paint_ms"] = paintMs / n;
    state.counters["rows"] = rows;
    state.SetLabel(narrowsToNone ? "to no match" : "to every dictation");
    f.pane->setSearchText("");
    QApplication::processEvents();
}

void scrollScreenful(benchmark::State& state) {
    Fixture& f = fixture();
    QListView* list = f.pane->list();
    // Over the whole list: its rows laid out first, as a while after a search.
    const QModelIndex last = list->model()->index(list->model()->rowCount() - 1, 0);
    const Clock::time_point waiting = Clock::now();
    while (list->visualRect(last).isEmpty() && millisecondsSince(waiting) < 600'000) {
        QApplication::processEvents();
    }
    QScrollBar* bar = list->verticalScrollBar();
    int top = 0;
    for (auto _ : state) {
        top += list->viewport()->height();
        if (top > bar->maximum()) {
            top = 0;
        }
        bar->setValue(top);
        f.paintList();
    }
    state.counters["range"] = bar->maximum();
}

BENCHMARK(windowShown)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(searchKeystroke)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(scrollScreenful)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    made().reset();
    QApplication::processEvents();
    return 0;
}
