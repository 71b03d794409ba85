/*
 * Runs the folder list's reads and writes as coroutines over a shared store, one step at a time
 * through the core's queue. The public methods reject blank names at once and queue a step; the
 * step checks the current list, lets perform run the store call and report whether it worked, then
 * reloads. Each step holds a shared pointer to the model, so the model outlives work still
 * waiting. A delete gathers the folder's items before it removes the folder, and the undo uses
 * that record to file them again.
 */
#include "OrluneFeatures/Library/FoldersViewModel.hpp"

#include "Core/Text/Trimming.hpp"
#include "OrluneFeatures/Library/LibraryText.hpp"
#include "OrluneFeatures/Library/RecordLookup.hpp"

#include <algorithm>
#include <exception>
#include <utility>

namespace orlune {

namespace {

constexpr std::string_view kCreateLabel = "create folder";
constexpr std::string_view kRenameLabel = "rename folder";
constexpr std::string_view kDeleteLabel = "delete folder";
constexpr std::string_view kUndoLabel = "undo delete folder";

// One above the highest index rather than the number of folders, since deletes leave gaps: indexes
// 0 and 2 give 3, where the count would give 2 again.
std::int64_t nextSortIndex(const std::vector<Folder>& folders) {
    if (folders.empty()) {
        return 0;
    }
    const auto highest =
        std::max_element(folders.begin(), folders.end(), [](const Folder& a, const Folder& b) {
            return a.sortIndex < b.sortIndex;
        });
    return highest->sortIndex + 1;
}

// The dictations or notes filed in `folder`, or none when they cannot be listed.
template <class Record>
Task<std::optional<std::vector<Record>>> filedIn(Task<std::vector<Record>> listing, Uuid folder) {
    std::vector<Record> all;
    // A listing that throws becomes nullopt, which the caller can tell apart from an empty vector,
    // meaning the listing worked and nothing was filed in the folder.
    try {
        all = co_await std::move(listing);
    } catch (...) {
        co_return std::nullopt;
    }
    std::vector<Record> kept;
    for (Record& record : all) {
        if (record.folderID == folder) {
            kept.push_back(std::move(record));
        }
    }
    co_return kept;
}

} // namespace

FoldersViewModel::FoldersViewModel(std::shared_ptr<DictationStore> store,
                                   std::shared_ptr<const DateProviding> clock, Executor& main)
    : store_(std::move(store))
    , clock_(std::move(clock))
    , core_(observation_, {Property::folders, "Folders", "allFolders"}, main) {}

Task<void> FoldersViewModel::enqueue(Task<void> operation) {
    return queued(core_.enqueue(shared_from_this(), std::move(operation)));
}

// Runs the reload directly instead of queueing it, because the steps await it from inside their
// own turn. Awaiting refresh() there would wait for work queued behind the step itself.
Task<void> FoldersViewModel::load() {
    return loadStep(shared_from_this());
}

Task<void> FoldersViewModel::loadStep(std::shared_ptr<FoldersViewModel> self) {
    Task<std::vector<Folder>> fetch = self->store_->allFolders();
    co_await self->core_.load(std::move(fetch));
}

Task<void> FoldersViewModel::refresh() {
    return enqueue(load());
}

bool FoldersViewModel::isDuplicateName(std::string_view name, std::optional<Uuid> excluding) const {
    const std::string key = LibraryText::key(name);
    if (key.empty()) {
        return false;
    }
    // Without an excluded id the first test holds for every folder, so all names are compared.
    return std::any_of(folders().begin(), folders().end(), [&](const Folder& folder) {
        return folder.id != excluding && LibraryText::folded(folder.name) == key;
    });
}

Task<bool> FoldersViewModel::perform(std::string_view label, Task<void> operation) {
    return core_.perform(std::string(label), std::string(saveFailureMessage), std::move(operation));
}

Task<std::optional<Folder>> FoldersViewModel::create(std::string name) {
    std::string trimmed = text::trimmed(name);
    if (trimmed.empty()) {
        // A blank name is answered here without taking a turn in the queue.
        return ready(std::optional<Folder>());
    }
    const std::shared_ptr<FoldersViewModel> self = shared_from_this();
    // The step and the returned task share this slot. It stays empty unless the step's write
    // succeeds, so a refusal and a failed save both reach the caller as nullopt.
    auto result = std::make_shared<std::optional<Folder>>();
    Handle<void> step = core_.enqueue(self, createStep(self, std::move(trimmed), result));
    return queuedResult(std::move(step), std::move(result));
}

Task<void> FoldersViewModel::createStep(std::shared_ptr<FoldersViewModel> self, std::string name,
                                        std::shared_ptr<std::optional<Folder>> result) {
    // Checked at the create's turn, after every earlier write has reloaded the list.
    if (self->isDuplicateName(name)) {
        self->core_.setLastErrorMessage(std::string(duplicateNameMessage));
        co_return;
    }
    Folder folder{Uuid::random(), std::move(name), self->clock_->now(),
                  nextSortIndex(self->folders())};
    Task<bool> write = self->perform(kCreateLabel, self->store_->upsertFolder(folder));
    const bool ok = co_await std::move(write);
    // The list is reloaded after a failed write too, and before the result is set, so a caller
    // that receives the folder resumes after the reload.
    co_await self->load();
    if (ok) {
        *result = std::move(folder);
    }
}

Task<void> FoldersViewModel::rename(const Folder& folder, std::string name) {
    std::string trimmed = text::trimmed(name);
    if (trimmed.empty()) {
        return completed();
    }
    const std::shared_ptr<FoldersViewModel> self = shared_from_this();
    // Only the id is passed on; the folder's other fields are read from the store when the step
    // runs.
    return queued(core_.enqueue(self, renameStep(self, folder.id, std::move(trimmed))));
}

Task<void> FoldersViewModel::renameStep(std::shared_ptr<FoldersViewModel> self, Uuid id,
                                        std::string name) {
    // The folder's own id is left out, so changing "work" to "Work" is not refused as a duplicate
    // of itself.
    if (self->isDuplicateName(name, id)) {
        self->core_.setLastErrorMessage(std::string(duplicateNameMessage));
        co_return;
    }
    Task<bool> write = self->perform(kRenameLabel, renameStored(self->store_, id, std::move(name)));
    co_await std::move(write);
    co_await self->load();
}

Task<void> FoldersViewModel::renameStored(std::shared_ptr<DictationStore> store, Uuid id,
                                          std::string name) {
    // Reads the stored folder afresh and changes only its name, so other fields saved meanwhile
    // survive. If the folder is gone the rename ends without a write, as an upsert would bring it
    // back.
    const std::vector<Folder> stored = co_await store->allFolders();
    std::optional<Folder> current = findRecord(stored, id);
    if (!current) {
        co_return;
    }
    current->name = std::move(name);
    co_await store->upsertFolder(*current);
}

Task<void> FoldersViewModel::delete_(const Folder& folder) {
    const std::shared_ptr<FoldersViewModel> self = shared_from_this();
    // The step takes its own copy of the folder, since it may run after the caller's reference has
    // ended.
    return queued(core_.enqueue(self, deleteStep(self, folder)));
}

Task<void> FoldersViewModel::deleteStep(std::shared_ptr<FoldersViewModel> self, Folder folder) {
    DeletedFolder record{folder, {}, {}, true};
    // The listed folder is preferred to the caller's copy, which may predate a rename queued
    // earlier; the undo would otherwise restore the old name.
    if (std::optional<Folder> listed = findRecord(self->folders(), folder.id)) {
        record.folder = std::move(*listed);
    }
    // Both listings must finish before the delete, because afterwards no item carries this
    // folder's id and filedIn would find nothing.
    Task<std::optional<std::vector<Dictation>>> dictationListing =
        filedIn(self->store_->allDictations(), folder.id);
    std::optional<std::vector<Dictation>> dictations = co_await std::move(dictationListing);
    Task<std::optional<std::vector<Note>>> noteListing =
        filedIn(self->store_->allNotes(), folder.id);
    std::optional<std::vector<Note>> notes = co_await std::move(noteListing);
    if (dictations && notes) {
        record.dictations = std::move(*dictations);
        record.notes = std::move(*notes);
    } else {
        // The delete still goes ahead; the undo will say that it could not re-file the items.
        record.itemsListed = false;
        self->core_.log().error("list folder items failed: the dictations or notes of the "
                                "folder could not be listed");
        // Whichever listing worked is still kept. With three dictations listed and the notes
        // failed, the undo files the three again and still reports an error.
        if (dictations) {
            record.dictations = std::move(*dictations);
        }
        if (notes) {
            record.notes = std::move(*notes);
        }
    }
    Task<bool> write = self->perform(kDeleteLabel, self->store_->deleteFolder(folder.id));
    const bool ok = co_await std::move(write);
    // A failed delete leaves its record unused, since the folder is still in the store.
    if (ok) {
        self->core_.recordDeletion(std::move(record));
    }
    co_await self->load();
}

Task<void> FoldersViewModel::undoDelete() {
    const std::shared_ptr<FoldersViewModel> self = shared_from_this();
    return queued(core_.enqueue(self, undoStep(self)));
}

Task<void> FoldersViewModel::undoStep(std::shared_ptr<FoldersViewModel> self) {
    std::optional<std::pair<DeletedFolder, DeletionKey>> taken = self->core_.takeLastDeleted();
    if (!taken) {
        co_return;
    }
    // refile receives a copy of the record, so the original is still whole if the write fails and
    // it has to be put back.
    Task<bool> write = self->perform(kUndoLabel, refile(self->store_, taken->first));
    const bool ok = co_await std::move(write);
    if (!ok) {
        // The record returns under the key it had before, so a caller holding that key still
        // refers to the same deletion.
        self->core_.restoreLastDeleted(std::move(taken->first), taken->second);
    } else if (!taken->first.itemsListed) {
        // The folder is back, but what was filed in it is not known: not a successful undo.
        self->core_.log().error(std::string(kUndoLabel) +
                                " failed: the folder's items could not be listed when it was "
                                "deleted, so they were not filed into it again");
        self->core_.setLastErrorMessage(std::string(saveFailureMessage));
    }
    co_await self->load();
}

Task<void> FoldersViewModel::refile(std::shared_ptr<DictationStore> store, DeletedFolder record) {
    const Uuid folderID = record.folder.id;
    // The folder is saved first, so that no item points to a folder that does not exist. A save
    // that throws ends the whole refile, and the undo can be tried again: if the second of three
    // dictations fails, the first already has a folder and is skipped next time, leaving two to
    // file.
    co_await store->upsertFolder(record.folder);
    if (!record.dictations.empty()) {
        const std::vector<Dictation> stored = co_await store->allDictations();
        for (const Dictation& filed : record.dictations) {
            // Re-filed by id, on the dictation as it is now: one deleted since stays deleted,
            // one filed elsewhere since stays there, and other edits are kept.
            std::optional<Dictation> current = findRecord(stored, filed.id);
            if (!current || current->folderID) {
                continue;
            }
            current->folderID = folderID;
            co_await store->saveDictation(*current);
        }
    }
    if (!record.notes.empty()) {
        // Notes follow the same rule as dictations, against a list read only after the dictations
        // are saved.
        const std::vector<Note> stored = co_await store->allNotes();
        for (const Note& filed : record.notes) {
            std::optional<Note> current = findRecord(stored, filed.id);
            if (!current || current->folderID) {
                continue;
            }
            current->folderID = folderID;
            co_await store->upsertNote(*current);
        }
    }
}

void FoldersViewModel::clearLastDeleted(DeletionKey key) {
    core_.clearLastDeleted(key);
}

} // namespace orlune
