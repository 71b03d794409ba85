// The library card list painted offscreen: 10,000 cards in a list view drawn by the card
// delegate, in each layout, in a 900 by 800 point viewport. paintScreenfuls: one frame per
// iteration, a scroll by a screenful and the viewport painted (goal: under 8 ms in a release
// build); the cards that come into view are laid out then. repaintScreenful: the same screenful
// painted again. "layout_ms" is the view's first layout of all the rows (each row's height from
// its card), "rows" how many a screenful showed.

#include "Core/Records/Dictation.hpp"
#include "OrluneFeatures/Library/LibraryCardMapping.hpp"
#include "OrluneUI/Content/Library/LibraryCardDelegate.hpp"
#include "OrluneUI/Content/Library/LibraryCardListModel.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>

namespace {

using namespace orlune;

constexpr int kCards = 10'000;
constexpr int kWidth = 900;
constexpr int kHeight = 800;

// Cards like a real history's: short and long texts, some pinned, most with a recording.
std::vector<LibraryCardData> sampleCards() {
    const std::vector<std::string> texts{
        "Call the printer about the proofs.",
        "The quarterly numbers look fine, but we should check the churn figures again before "
        "the board meeting on Thursday.",
        "We agreed to move the catalogue to the second week of April. The printer needs the "
        "final files ten days before that, which leaves us the weekend after Easter for the "
        "last round of corrections. Dana will check the prices, Sam the product names, and I "
        "will go through the captions once more before everything goes out.",
        "Groceries: oat milk, lemons, rye bread, coffee beans and something for Sunday."};
    const Date now = Date::fromSecondsSinceReferenceDate(760'000'000.0);
    std::vector<LibraryCardData> cards;
    cards.reserve(kCards);
    for (int i = 0; i < kCards; ++i) {
        Dictation d;
        d.id = Uuid::random();
        d.createdAt = now.adding(-600.0 * i);
        d.rawText = texts[static_cast<std::size_t>(i) % texts.size()];
        if (i % 2 == 0) {
            d.cleanedText = d.rawText + " (edited)";
        }
        d.duration = Duration::fromSeconds(4 + i % 50);
        d.title = i % 3 == 0 ? std::optional<std::string>("Notes from the planning meeting "
                                                          "about the spring catalogue")
                             : std::nullopt;
        d.pinned = i % 7 == 0;
        std::optional<std::filesystem::path> audio;
        if (i % 5 != 0) {
            audio = "/bench/" + d.id.uuidString() + ".m4a";
        }
        cards.push_back(LibraryCardMapping::cardData(d, audio, d.duration.toSeconds(), now));
    }
    return cards;
}

struct CardList {
    explicit CardList(LibraryLayout layout) {
        model = std::make_unique<LibraryCardListModel>(true);
        model->setCards(sampleCards());
        view = std::make_unique<QListView>();
        KitEnvironment::setAppearance(view.get(), Appearance::light);
        delegate = new LibraryCardDelegate(view.get());
        delegate->setLayout(layout);
        delegate->install(view.get());
        QPalette palette = view->palette();
        palette.setColor(QPalette::Base, OrluneColors::background.resolve(Appearance::light));
        view->setPalette(palette);
        view->setModel(model.get());
        view->resize(kWidth, kHeight);
        view->show();
        const auto start = std::chrono::steady_clock::now();
        view->doItemsLayout();
        layoutMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        QApplication::processEvents();
    }

    std::unique_ptr<LibraryCardListModel> model;
    std::unique_ptr<QListView> view;
    LibraryCardDelegate* delegate = nullptr;
    double layoutMs = 0;
};

// One list per layout, made once: the benchmark calls its function again for each round of
// iterations, and the figure is about painting, not about filling.
std::map<LibraryLayout, std::unique_ptr<CardList>>& lists() {
    static std::map<LibraryLayout, std::unique_ptr<CardList>> made;
    return made;
}

CardList& listFor(LibraryLayout layout) {
    std::unique_ptr<CardList>& list = lists()[layout];
    if (!list) {
        list = std::make_unique<CardList>(layout);
    }
    return *list;
}

void paintScreenfuls(benchmark::State& state) {
    const auto layout = static_cast<LibraryLayout>(state.range(0));
    CardList& list = listFor(layout);
    QWidget* viewport = list.view->viewport();
    const double ratio = viewport->devicePixelRatioF();
    QImage frame(viewport->size() * ratio, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(ratio);
    QScrollBar* bar = list.view->verticalScrollBar();
    int top = 0;
    for (auto _ : state) {
        top += viewport->height();
        if (top > bar->maximum()) {
            top = 0;
        }
        bar->setValue(top);
        QPainter painter(&frame);
        viewport->render(&painter);
        painter.end();
        benchmark::DoNotOptimize(frame.constBits());
    }
    int rows = 0;
    for (int y = 0; y < viewport->height(); y += 4) {
        const QModelIndex at = list.view->indexAt(QPoint(viewport->width() / 2, y));
        if (at.isValid() &&
            at.row() != list.view->indexAt(QPoint(viewport->width() / 2, y - 4)).row()) {
            ++rows;
        }
    }
    state.counters["layout_ms"] = list.layoutMs;
    state.counters["rows"] = rows;
    state.SetLabel(std::string(rawValue(layout)));
}

// The same screenful painted again (its cards already laid out): what a repaint costs.
void repaintScreenful(benchmark::State& state) {
    const auto layout = static_cast<LibraryLayout>(state.range(0));
    CardList& list = listFor(layout);
    QWidget* viewport = list.view->viewport();
    const double ratio = viewport->devicePixelRatioF();
    QImage frame(viewport->size() * ratio, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(ratio);
    list.view->verticalScrollBar()->setValue(0);
    for (auto _ : state) {
        QPainter painter(&frame);
        viewport->render(&painter);
        painter.end();
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.SetLabel(std::string(rawValue(layout)));
}

BENCHMARK(repaintScreenful)
    ->Arg(static_cast<int>(LibraryLayout::list))
    ->Arg(static_cast<int>(LibraryLayout::compact))
    ->Arg(static_cast<int>(LibraryLayout::grid))
    ->Unit(benchmark::kMillisecond);

BENCHMARK(paintScreenfuls)
    ->Arg(static_cast<int>(LibraryLayout::list))
    ->Arg(static_cast<int>(LibraryLayout::compact))
    ->Arg(static_cast<int>(LibraryLayout::grid))
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    OrluneFonts::registerFonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The views go before the application object.
    lists().clear();
    return 0;
}
