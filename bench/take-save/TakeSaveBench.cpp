// A take saved into a library of 0 or 100,000 dictations, with the main window's History pane
// showing it, on the offscreen platform: the real root model and workspace (the SQLite library
// in a scratch folder), a scripted transcriber in place of the microphone, the standard cleanup,
// the save, the default folder and automatic title the application applies afterwards, and the
// new card in the list. Per take:
//
// - "cpu_ms": the process's CPU time from the take's start until the application is idle again
//   (the row inserted, every row of the list laid out, nothing left to do);
// - "row_ms": from the take's start until its card is the list's first row and painted;
// - "first_mb", "tenth_mb": resident memory after the first and after the tenth take.
//
// Goals: cpu_ms and row_ms at 100,000 within 1.5 times those of the empty library; tenth_mb
// within 20 MB of first_mb. Run one library per process, so that neither's memory is the
// other's:
//
//   bench-take-save --benchmark_filter=takeSaved/0
//   bench-take-save --benchmark_filter=takeSaved/100000

#include "Core/Async/Handle.hpp"
#include "Core/Async/ThreadPool.hpp"
#include "Core/Audio/AudioFileStore.hpp"
#include "Core/Clock/SystemDateProvider.hpp"
#include "Core/Services/NoInterruptionResume.hpp"
#include "Core/Settings/InMemorySettingsStore.hpp"
#include "OrluneFeatures/Library/HistoryViewModel.hpp"
#include "OrluneFeatures/Session/DictationSession.hpp"
#include "OrluneSpeech/Scripted/FakeSpeechTranscriber.hpp"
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
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>

namespace {

using namespace orlune;
using Clock = std::chrono::steady_clock;

constexpr int kTakes = 10;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double processCpuMilliseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

struct Fixture {
    bench::ScratchFolder folder;
    ThreadPool workers{2};
    QtMainExecutor main;
    std::shared_ptr<DesktopAppModel> model;
    std::unique_ptr<MainWindowView> window;
    HistoryListView* pane = nullptr;

    explicit Fixture(int dictations) {
        Executor::setMain(&main);
        bench::fillLibrary(folder.path() / "support", dictations, [](int i) {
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
        settle();
    }

    // Runs the event loop until every row of the list has its place.
    void settle() {
        QListView* list = pane->list();
        const auto laidOut = [list] {
            const int rows = list->model()->rowCount();
            return rows == 0 || !list->visualRect(list->model()->index(rows - 1, 0)).isEmpty();
        };
        const Clock::time_point start = Clock::now();
        while (!laidOut() && millisecondsSince(start) < 600'000) {
            QApplication::processEvents();
        }
        // What the last pass queued (repaints, the ends of tasks).
        for (int pass = 0; pass < 3; ++pass) {
            QApplication::processEvents();
        }
    }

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

    // One take as a shortcut take runs it, up to its card on screen; returns its row latency.
    double take(int n) {
        const Clock::time_point start = Clock::now();
        const std::string words = "take number " + std::to_string(n) +
                                  " so the quarterly numbers look fine but check the churn";
        auto transcriber =
            std::make_shared<FakeSpeechTranscriber>(FakeSpeechTranscriber::fromEvents(
                main,
                {TranscriptEvent::volatile_("take number"), TranscriptEvent::finalized(words)},
                std::chrono::nanoseconds(0)));
        auto session = std::make_shared<DictationSession>(DictationSession::Parts{
            .transcriber = transcriber,
            .refiner = model->makeRefiner(),
            .store = model->takeStore(),
            .locale = "en-US",
            .vocabulary = {},
            .clock = std::make_shared<SystemDateProvider>(),
            .style = StylePreset::standard(),
            .recorder = nullptr,
            .audioStore = model->audioStore(),
            .interruptionResume = std::make_shared<NoInterruptionResume>(),
        });
        Handle<Dictation> taking = spawn(main, session->start());
        while (!taking.done()) {
            QApplication::processEvents();
        }
        const Dictation saved = taking.get();
        // What the application does once a take is saved: its folder, title and row.
        Handle<void> finalizing = spawn(main, model->finalizeDictationNow(saved));
        HistoryListModel* rows = pane->listModel();
        while (rows->rowCount() == 0 || !rows->dictationAt(rows->index(0)) ||
               rows->dictationAt(rows->index(0))->id != saved.id) {
            QApplication::processEvents();
        }
        paintList();
        const double rowMs = millisecondsSince(start);
        while (!finalizing.done()) {
            QApplication::processEvents();
        }
        settle();
        return rowMs;
    }
};

void takeSaved(benchmark::State& state) {
    Fixture fixture(static_cast<int>(state.range(0)));
    double cpuMs = 0;
    double rowMs = 0;
    double firstMb = 0;
    double tenthMb = 0;
    for (auto _ : state) {
        for (int n = 0; n < kTakes; ++n) {
            const double cpu = processCpuMilliseconds();
            const double row = fixture.take(n);
            // The first take warms what every take uses; the figures are of the others.
            if (n > 0) {
                cpuMs += processCpuMilliseconds() - cpu;
                rowMs += row;
            }
            if (n == 0) {
                firstMb = bench::PeakMemory::currentMegabytes();
            }
        }
        tenthMb = bench::PeakMemory::currentMegabytes();
    }
    const double taken = static_cast<double>(state.iterations()) * (kTakes - 1);
    state.counters["cpu_ms"] = cpuMs / taken;
    state.counters["row_ms"] = rowMs / taken;
    state.counters["first_mb"] = firstMb;
    state.counters["tenth_mb"] = tenthMb;
    state.counters["rows"] = fixture.pane->listModel()->rowCount();
}

BENCHMARK(takeSaved)->Arg(0)->Arg(100'000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
