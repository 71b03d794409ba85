// The notes pane offscreen over a library of 10,000 notes in the SQLite store (in memory), in
// a 1,000 by 700 point window, on the Qt main loop with the store on two workers.
// searchKeystroke: one character typed into the search field, the list filtered and painted
// (goal: under 30 ms). openNote: a click on another row, its editor built and painted (goal:
// under 50 ms). typingWhileSaving: a 100,000-character note typed into with a pause after
// every burst, so the editor saves; "stall_ms" is the GUI thread's longest turn of the event
// loop over the run, save and reload included (goal: under 16 ms).

#include "Core/Async/ThreadPool.hpp"
#include "Core/Audio/AudioFileStore.hpp"
#include "Core/Clock/SystemDateProvider.hpp"
#include "OrluneData/Store/SqliteDictationStore.hpp"
#include "OrluneFeatures/Library/FoldersViewModel.hpp"
#include "OrluneFeatures/Library/NoteDraftEditor.hpp"
#include "OrluneFeatures/Library/NotesViewModel.hpp"
#include "OrluneUI/Async/QtMainExecutor.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/SearchField.hpp"
#include "Orlune_Vesk/Panes/Notes/NotesListModel.hpp"
#include "Orlune_Vesk/Panes/Notes/NotesListPane.hpp"
#include "Orlune_Vesk/Panes/Notes/NotesPaneView.hpp"
#include "bench/Support/ScratchFolder.hpp"
#include "bench/Support/SmokeRun.hpp"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

namespace {

using namespace orlune;
using Clock = std::chrono::steady_clock;

constexpr int kNotes = 10'000;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Library {
    bench::ScratchFolder folder;
    ThreadPool workers{2};
    QtMainExecutor main;
    std::shared_ptr<SqliteDictationStore> store;
    std::shared_ptr<AudioFileStore> audio;
    std::shared_ptr<NotesViewModel> notes;
    std::shared_ptr<FoldersViewModel> folders;
    std::unique_ptr<QWidget> window;
    NotesPaneView* pane = nullptr;

    Library() {
        Executor::setMain(&main);
        store = SqliteDictationStore::makeInMemory(workers);
        audio = std::make_shared<AudioFileStore>(folder.path() / "audio");
        const auto clock = std::make_shared<SystemDateProvider>();
        notes = std::make_shared<NotesViewModel>(store, audio, clock, main);
        folders = std::make_shared<FoldersViewModel>(store, clock, main);
        std::vector<DictationStore::NoteWrite> writes;
        const std::vector<std::string> bodies{
            "Call the printer about the proofs.",
            "The quarterly numbers look fine, but we should check the churn figures again "
            "before the board meeting on Thursday.",
            "Groceries: oat milk, lemons, rye bread, coffee beans and something for Sunday."};
        for (int i = 0; i < kNotes; ++i) {
            Note note = notes->newNote(i % 3 == 0 ? "" : "Planning note " + std::to_string(i));
            note.body = bodies[static_cast<std::size_t>(i) % bodies.size()];
            note.updatedAt = Date::fromSecondsSinceReferenceDate(700'000'000.0 + i);
            note.pinned = i % 50 == 0;
            writes.push_back({note.id, note});
        }
        wait(spawn(main, store->writeNotes(std::move(writes))));
        wait(spawn(main, notes->load()));
        window = std::make_unique<QWidget>();
        KitEnvironment::setAppearance(window.get(), Appearance::light);
        window->resize(1000, 700);
        pane = new NotesPaneView({.notes = notes,
                                  .folders = folders,
                                  .makeDictationController = {},
                                  .audioStore = audio,
                                  .makeTransformer = {}},
                                 window.get());
        pane->resize(1000, 700);
        window->show();
        pump(std::chrono::milliseconds(50));
    }
    ~Library() {
        window.reset();
        pump(std::chrono::milliseconds(50));
        notes.reset();
        folders.reset();
        Executor::setMain(nullptr);
    }

    template <class H>
    void wait(H handle) {
        while (!handle.done()) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }
    // Runs the event loop for `span`; returns its longest single turn in milliseconds.
    double pump(std::chrono::milliseconds span) {
        double longest = 0;
        const auto end = Clock::now() + span;
        while (Clock::now() < end) {
            const auto start = Clock::now();
            QApplication::processEvents();
            longest = std::max(longest, millisecondsSince(start));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return longest;
    }
    // Runs what is ready now, with its painting.
    void flushEvents() {
        QApplication::processEvents();
        QApplication::processEvents();
    }
};

std::unique_ptr<Library> shared;

Library& library() {
    if (!shared) {
        shared = std::make_unique<Library>();
    }
    return *shared;
}

void searchKeystroke(benchmark::State& state) {
    Library& lib = library();
    QLineEdit* field = lib.pane->list()->searchField()->field();
    const QString words = QStringLiteral("quarterly");
    int at = 0;
    double longest = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        // One more letter of the word, then back to the empty field.
        at = (at + 1) % (words.size() + 1);
        // What the field does with a keystroke: the model's query, which the list follows.
        field->setText(words.left(at));
        lib.notes->setSearchText(words.left(at).toStdString());
        lib.flushEvents();
        longest = std::max(longest, millisecondsSince(start));
    }
    field->clear();
    lib.notes->setSearchText("");
    lib.flushEvents();
    state.counters["max_ms"] = longest;
    state.counters["rows"] = lib.pane->list()->rows()->rowCount();
}
BENCHMARK(searchKeystroke)->Unit(benchmark::kMillisecond)->Iterations(orlune::bench::count(60));

void openNote(benchmark::State& state) {
    Library& lib = library();
    const std::vector<Note> visible = lib.pane->list()->rows()->notes();
    std::size_t next = 0;
    double longest = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        lib.pane->select(visible[next % 20]);
        lib.flushEvents();
        longest = std::max(longest, millisecondsSince(start));
        ++next;
    }
    state.counters["max_ms"] = longest;
}
BENCHMARK(openNote)->Unit(benchmark::kMillisecond)->Iterations(orlune::bench::count(60));

void typingWhileSaving(benchmark::State& state) {
    Library& lib = library();
    Note big = lib.notes->newNote("Long note");
    big.body = std::string(100'000, 'a');
    for (std::size_t i = 80; i < big.body.size(); i += 81) {
        big.body[i] = '\n';
    }
    lib.wait(spawn(lib.main, lib.store->upsertNote(big)));
    lib.wait(spawn(lib.main, lib.notes->load()));
    lib.pane->select(big);
    lib.pump(std::chrono::milliseconds(100));
    QPlainTextEdit* body = lib.pane->bodyEditor();
    double keystroke = 0;
    double saving = 0;
    for (auto _ : state) {
        // A burst of typing, then the pause after which the editor saves.
        for (int key = 0; key < 10; ++key) {
            const auto start = Clock::now();
            body->moveCursor(QTextCursor::End);
            body->insertPlainText(QStringLiteral("b"));
            QApplication::processEvents();
            keystroke = std::max(keystroke, millisecondsSince(start));
            saving = std::max(saving, lib.pump(std::chrono::milliseconds(30)));
        }
        saving = std::max(saving, lib.pump(std::chrono::milliseconds(900)));
    }
    state.counters["stall_ms"] = std::max(keystroke, saving);
    state.counters["keystroke_ms"] = keystroke;
    state.counters["save_ms"] = saving;
}
BENCHMARK(typingWhileSaving)->Unit(benchmark::kMillisecond)->Iterations(orlune::bench::count(4));

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    shared.reset();
    return 0;
}
