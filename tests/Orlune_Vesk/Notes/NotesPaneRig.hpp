#pragma once

#include "Core/Async/Executor.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/ManualExecutor.hpp"
#include "Core/Async/ThreadPool.hpp"
#include "Core/Audio/AudioFileStore.hpp"
#include "Core/Settings/InMemorySettingsStore.hpp"
#include "OrluneFeatures/Library/FoldersViewModel.hpp"
#include "OrluneFeatures/Library/NoteDraftEditor.hpp"
#include "OrluneFeatures/Library/NotesViewModel.hpp"
#include "OrluneFeatures/Reshape/Transforming.hpp"
#include "OrluneUI/Content/Reshape/ReshapeActionButton.hpp"
#include "OrluneUI/Content/Reshape/ReshapeMenu.hpp"
#include "OrluneUI/Kit/OrluneButton.hpp"
#include "Orlune_Vesk/App/DesktopAppModel.hpp"
#include "Orlune_Vesk/Panes/Notes/NotesListModel.hpp"
#include "Orlune_Vesk/Panes/Notes/NotesListPane.hpp"
#include "Orlune_Vesk/Panes/Notes/NotesPaneView.hpp"
#include "tests/OrluneUI/Content/ContentTestSupport.hpp"
#include "tests/Support/Files/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QListView>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orlune::notestest {

using namespace std::chrono_literals;

// The notes pane in a shown offscreen window over the real workspace (the SQLite library and
// the recordings folder in a temporary folder). The main executor is virtual, so the editor's
// pause and the undo wait are moved by the test; the library's own work runs for real on the
// workers, which `pumpUntil` waits for.
struct NotesRig {
    testsupport::TempDirectory folder{"orlune-notes-pane"};
    ThreadPool workers{2};
    test::ContentWindow window{900, 640};
    // Virtual unless the test runs on a real main executor.
    ManualExecutor& main = window.executor;
    Executor* mainExecutor = &window.executor;
    std::shared_ptr<AudioFileStore> audio;
    std::shared_ptr<DesktopAppModel> app;
    std::shared_ptr<NotesViewModel> notes;
    std::shared_ptr<FoldersViewModel> folders;
    std::function<std::shared_ptr<QuickDictationController>()> makeController;
    std::function<std::shared_ptr<Transforming>()> makeTransformer;
    NotesPaneView* pane = nullptr;

    // `realMain`: the pane and the workspace run on it in real time (the dictation tests).
    explicit NotesRig(Executor* realMain = nullptr) {
        if (realMain != nullptr) {
            mainExecutor = realMain;
            KitEnvironment::setExecutor(&window.root, realMain);
        }
        Executor::setMain(mainExecutor);
        audio = std::make_shared<AudioFileStore>(folder.path() / "audio");
        WorkspaceFactory::Options options;
        options.main = mainExecutor;
        options.workers = &workers;
        options.settingsStore = std::make_shared<InMemorySettingsStore>();
        options.applicationSupport = folder.path() / "support";
        options.audioStore = audio;
        app = std::make_shared<DesktopAppModel>(options);
        notes = app->notes();
        folders = app->workspace()->folders();
    }
    ~NotesRig() {
        delete pane;
        pane = nullptr;
        settle();
        app.reset();
        notes.reset();
        folders.reset();
        settle();
        Executor::setMain(nullptr);
    }

    // Runs the main executor and Qt until `done` holds (the workers answer in real time).
    bool pumpUntil(const std::function<bool()>& done,
                   std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (true) {
            main.runUntilIdle();
            QApplication::processEvents();
            main.runUntilIdle();
            if (done()) {
                return true;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(1ms);
        }
    }
    // Lets the library's pending work finish.
    void settle() {
        for (int pass = 0; pass < 3; ++pass) {
            main.runUntilIdle();
            QApplication::processEvents();
        }
        if (notes) {
            pumpUntil([this] { return !notes->pendingWork() || notes->pendingWork()->done(); });
        }
        if (folders) {
            pumpUntil([this] { return !folders->pendingWork() || folders->pendingWork()->done(); });
        }
        main.runUntilIdle();
        QApplication::processEvents();
    }
    template <class T>
    T await(Task<T> task) {
        Handle<T> handle = spawn(*mainExecutor, std::move(task));
        EXPECT_TRUE(pumpUntil([&] { return handle.done(); }));
        return handle.get();
    }
    void await(Task<void> task) {
        Handle<void> handle = spawn(*mainExecutor, std::move(task));
        EXPECT_TRUE(pumpUntil([&] { return handle.done(); }));
        handle.get();
    }

    // A stored note (saved through the store, then the list reloaded).
    Note seed(std::string title, std::string body, double updatedAt,
              std::optional<RecordedAudio> recording = std::nullopt, bool pinned = false) {
        Note note = notes->newNote(std::move(title));
        note.body = std::move(body);
        note.updatedAt = Date::fromSecondsSinceReferenceDate(updatedAt);
        note.createdAt = Date::fromSecondsSinceReferenceDate(updatedAt);
        note.audio = std::move(recording);
        note.pinned = pinned;
        await(app->store()->upsertNote(note));
        await(notes->load());
        return note;
    }
    // A recording file in the recordings folder.
    RecordedAudio recordingFile() {
        audio->ensureDirectory();
        const RecordedAudio recording{audio->makeFilename(Uuid::random()), Duration::seconds(3)};
        std::ofstream(audio->url(recording.filename)) << "m4a bytes";
        return recording;
    }
    bool fileExists(const RecordedAudio& recording) const { return audio->fileExists(recording); }
    // What the store holds for the note now.
    std::optional<Note> stored(const Uuid& id) { return await(app->store()->note(id)); }

    NotesPaneView& show() {
        auto* layout = new QVBoxLayout(&window.root);
        layout->setContentsMargins(0, 0, 0, 0);
        pane = new NotesPaneView(NotesPaneView::Inputs{.notes = notes,
                                                       .folders = folders,
                                                       .makeDictationController =
                                                           [this] {
                                                               return makeController
                                                                          ? makeController()
                                                                          : nullptr;
                                                           },
                                                       .audioStore = audio,
                                                       .makeTransformer = makeTransformer},
                                 &window.root);
        layout->addWidget(pane);
        window.show();
        settle();
        return *pane;
    }
    NotesListPane& list() { return *pane->list(); }
    // Clicks the row of `note` in the list.
    void click(const Note& note) {
        const int row = list().rows()->rowOf(note.id);
        ASSERT_GE(row, 0);
        QListView* view = list().list();
        const QRect rect = view->visualRect(list().rows()->index(row));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
        settle();
    }
    std::vector<std::string> listedTitles() {
        std::vector<std::string> out;
        for (const Note& note : list().rows()->notes()) {
            out.push_back(note.title);
        }
        return out;
    }
};

} // namespace orlune::notestest
