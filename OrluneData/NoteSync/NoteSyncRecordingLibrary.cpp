#include "OrluneData/NoteSync/NoteSyncRecordingLibrary.hpp"

#include "Core/Clock/SystemDateProvider.hpp"
#include "Core/NoteSync/NoteSyncEngine.hpp"
#include "OrluneData/NoteSync/DetachedNoteSyncBackend.hpp"
#include "OrluneData/NoteSync/FileNoteSyncJournalStore.hpp"
#include "OrluneData/NoteSync/SyncRecordingDictationStore.hpp"

#include <sys/stat.h>

namespace orlune {

namespace {

// Hands a change to the engine while the journal file is there, else just writes it: a machine
// that never switched sync on keeps no journal.
class RecordingWhileJournalKept final : public NoteMutationRecording {
public:
    RecordingWhileJournalKept(std::filesystem::path journal,
                              std::shared_ptr<NoteMutationRecording> engine)
        : journal_(std::move(journal))
        , engine_(std::move(engine)) {}

    Task<void> recordChange(Note note, std::optional<Note> previous,
                            StoreOperation operation) override {
        if (!journalKept()) {
            return operation();
        }
        return engine_->recordChange(std::move(note), std::move(previous), std::move(operation));
    }
    Task<void> recordDeletion(Uuid id, StoreOperation operation) override {
        if (!journalKept()) {
            return operation();
        }
        return engine_->recordDeletion(id, std::move(operation));
    }

private:
    bool journalKept() const {
        struct stat info {};
        return ::lstat(journal_.c_str(), &info) == 0;
    }

    const std::filesystem::path journal_;
    const std::shared_ptr<NoteMutationRecording> engine_;
};

} // namespace

std::shared_ptr<DictationStore>
NoteSyncRecordingLibrary::make(std::shared_ptr<DictationStore> library,
                               const std::filesystem::path& applicationSupport,
                               Executor& executor) {
    auto journal = std::make_shared<FileNoteSyncJournalStore>(
        applicationSupport / FileNoteSyncJournalStore::kDefaultFolder,
        FileNoteSyncJournalStore::kDefaultFileName);
    // Runs no sync, so no limits come into play.
    auto engine = std::make_shared<NoteSyncEngine>(
        library,
        std::make_shared<DetachedNoteSyncBackend>(
            "this program reaches no sync server; orlune-note-sync runs the sync"),
        journal, std::make_shared<SystemDateProvider>(), NoteSyncEngine::Limits{}, executor);
    auto recorder = std::make_shared<RecordingWhileJournalKept>(journal->url(), std::move(engine));
    return std::make_shared<SyncRecordingDictationStore>(std::move(library), std::move(recorder));
}

} // namespace orlune
