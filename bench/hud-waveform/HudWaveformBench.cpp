// The HUD's waveform at the display's rate.
//
// BM_HudWaveform: the in-window recording overlay's bar waveform (OrluneWaveformMetrics::hud)
// shown on the offscreen platform and drawn by its own frame clock for 10 s after a first
// second, with its live source fed by a level every 10 ms (so every sample moves the bars and
// frames never pause) or with the demonstration source, and the per-frame arithmetic of the
// HUD's flowing waveform (the level envelope over the newest levels and three waves of 64
// points) on a second clock. Counters:
//   fps               frames painted per second
//   cpu_percent       process CPU time over wall time, in % of one core (target: under 5)
//   allocs_per_frame  heap allocations of the whole process per painted frame after the first
//                     second, Qt's repaint of a widget (its dirty regions, painter and painter
//                     state) included
//
// BM_WaveformFrameWork: the same frames' own work on a virtual 60 Hz clock, without Qt's
// repaint around it: each frame samples the history (ten times a second, as the live view
// does), computes the bar heights, draws the row into a kept image and steps the flowing
// waveform. Counter:
//   allocs_per_frame  heap allocations per frame after the first second (target: 0)
//
// Allocations are counted by interposing malloc (operator new allocates through it); under a
// sanitizer, which owns malloc itself, the counters read -1.
//
//   bench-hud-waveform [--benchmark_filter=...]
#include "Core/Async/ManualExecutor.hpp"
#include "Core/Audio/LiveAudioLevel.hpp"
#include "OrluneUI/Content/Recording/FlowingWaveformGeometry.hpp"
#include "OrluneUI/Content/Recording/LevelEnvelope.hpp"
#include "OrluneUI/Content/Recording/WaveformView.hpp"
#include "OrluneUI/Kit/DisplayFrameClock.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"

#include <benchmark/benchmark.h>

#include <time.h>

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ORLUNE_COUNTS_ALLOCATIONS 0
#else
#define ORLUNE_COUNTS_ALLOCATIONS 1
#endif

namespace {
std::atomic<long long> allocations{0};
} // namespace

#if ORLUNE_COUNTS_ALLOCATIONS
// Every allocation of the process goes through these (operator new calls malloc); the C
// library's own entry points do the work.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* p);

void* malloc(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, size);
}
void* memalign(std::size_t alignment, std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
    return memalign(alignment, size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    void* p = memalign(alignment, size);
    if (p == nullptr) {
        return 12; // ENOMEM
    }
    *out = p;
    return 0;
}
void free(void* p) {
    __libc_free(p);
}
}
#endif

namespace orlune {
namespace {

constexpr int kWarmUpMs = 1000;
constexpr int kMeasuredMs = 10000;

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Counts the view's paints.
class PaintCounter final : public QObject {
public:
    long long paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return false;
    }
};

// The HUD's flowing waveform, one frame: the envelope follows the newest levels and three
// waves are sampled at 64 points, into buffers kept from frame to frame.
struct FlowingFrame {
    LevelEnvelope envelope{0, 0.05, 0.3};
    std::vector<float> levels;
    std::vector<FlowingWaveformGeometry::Point> points;
    double phase = 0;
    double sink = 0;

    explicit FlowingFrame(std::size_t capacity) {
        levels.reserve(capacity);
        points.reserve(64);
    }
    void step(const LiveAudioLevel& history) {
        history.snapshot(levels);
        const std::size_t newest = std::min<std::size_t>(levels.size(), 4);
        const double peak = LevelEnvelope::peakLevel(
            std::span<const float>(levels.data() + levels.size() - newest, newest));
        const double level = envelope.update(peak, 1.0 / 60);
        phase += 0.12;
        for (int wave = 0; wave < 3; ++wave) {
            FlowingWaveformGeometry::points(64, {1.0 - 0.25 * wave, 1.5 + wave, phase * (1 + wave)},
                                            level, 90, 34, points);
            sink += points[32].y;
        }
    }
};

enum Source { live = 0, demo = 1 };

void BM_HudWaveform(benchmark::State& state) {
    const auto source = static_cast<Source>(state.range(0));
    LiveAudioLevel history(32);
    std::atomic<bool> feeding{true};
    // The capture side: a new level every 10 ms, as the meter writes them.
    std::thread feeder([&] {
        double t = 0;
        while (feeding.load()) {
            history.ingest(static_cast<float>(0.5 + 0.45 * std::sin(t)));
            t += 0.37;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });

    QWidget window;
    KitEnvironment::setReduceMotion(&window, false);
    auto* layout = new QVBoxLayout(&window);
    auto* view = new WaveformView(
        source == live ? WaveformView::Source::live() : WaveformView::Source::demo(),
        OrluneWaveformMetrics::hud, WaveformView::defaultColors(), &window);
    view->setLevelHistory(&history);
    layout->addWidget(view);
    PaintCounter counter;
    view->installEventFilter(&counter);
    FlowingFrame flowing(history.capacity());
    DisplayFrameClock arithmetic(&window, [&] { flowing.step(history); });

    for (auto _ : state) {
        window.show();
        arithmetic.setRunning(true);
        long long paintsAtStart = 0;
        long long allocationsAtStart = 0;
        double cpuAtStart = 0;
        auto wallAtStart = std::chrono::steady_clock::now();
        long long paintsAtEnd = 0;
        long long allocationsAtEnd = 0;
        double cpuAtEnd = 0;
        auto wallAtEnd = wallAtStart;
        QEventLoop loop;
        QTimer::singleShot(kWarmUpMs, Qt::PreciseTimer, &loop, [&] {
            allocationsAtStart = allocations.load();
            paintsAtStart = counter.paints;
            cpuAtStart = processCpuSeconds();
            wallAtStart = std::chrono::steady_clock::now();
        });
        QTimer::singleShot(kWarmUpMs + kMeasuredMs, Qt::PreciseTimer, &loop, [&] {
            allocationsAtEnd = allocations.load();
            paintsAtEnd = counter.paints;
            cpuAtEnd = processCpuSeconds();
            wallAtEnd = std::chrono::steady_clock::now();
            loop.quit();
        });
        loop.exec();
        arithmetic.setRunning(false);
        window.hide();

        const double seconds = std::chrono::duration<double>(wallAtEnd - wallAtStart).count();
        const double frames = static_cast<double>(paintsAtEnd - paintsAtStart);
        state.counters["fps"] = frames / seconds;
        state.counters["cpu_percent"] = 100.0 * (cpuAtEnd - cpuAtStart) / seconds;
        state.counters["allocs_per_frame"] =
            ORLUNE_COUNTS_ALLOCATIONS && frames > 0
                ? static_cast<double>(allocationsAtEnd - allocationsAtStart) / frames
                : -1.0;
        state.counters["frames"] = frames;
    }
    feeding = false;
    feeder.join();
    benchmark::DoNotOptimize(flowing.sink);
}

void BM_WaveformFrameWork(benchmark::State& state) {
    const auto source = static_cast<Source>(state.range(0));
    constexpr int kWarmUpFrames = 60;
    constexpr int kMeasuredFrames = 600;
    ManualExecutor executor;
    LiveAudioLevel history(32);
    QWidget host;
    KitEnvironment::setExecutor(&host, &executor);
    KitEnvironment::setReduceMotion(&host, false);
    WaveformView view(source == live ? WaveformView::Source::live() : WaveformView::Source::demo(),
                      OrluneWaveformMetrics::hud, WaveformView::defaultColors(), &host);
    view.setLevelHistory(&history);
    QImage canvas(90, 34, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&canvas);
    const QRectF frame(0, 0, 90, 34);
    FlowingFrame flowing(history.capacity());
    long long measured = 0;
    for (auto _ : state) {
        double t = 0;
        for (int i = 0; i < kWarmUpFrames + kMeasuredFrames; ++i) {
            const long long before = allocations.load();
            history.ingest(static_cast<float>(0.5 + 0.45 * std::sin(t)));
            t += 0.37;
            if (source == live && i % 6 == 0) {
                view.sample();
            }
            canvas.fill(Qt::transparent);
            view.paintRow(painter, frame);
            flowing.step(history);
            executor.advanceBy(std::chrono::microseconds(16667));
            if (i >= kWarmUpFrames) {
                measured += allocations.load() - before;
            }
        }
    }
    painter.end();
    state.counters["allocs_per_frame"] =
        ORLUNE_COUNTS_ALLOCATIONS ? static_cast<double>(measured) / kMeasuredFrames : -1.0;
    benchmark::DoNotOptimize(flowing.sink);
}

BENCHMARK(BM_HudWaveform)
    ->ArgName("source")
    ->Arg(live)
    ->Arg(demo)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK(BM_WaveformFrameWork)
    ->ArgName("source")
    ->Arg(live)
    ->Arg(demo)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace orlune

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
