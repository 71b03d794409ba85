#include "OrluneFeatures/Library/HistoryViewModel.hpp"

#include "Core/Text/Trimming.hpp"
#include "OrluneFeatures/Library/LibrarySorting.hpp"
#include "OrluneFeatures/Library/RecordLookup.hpp"

#include <algorithm>
#include <utility>

namespace orlune {

namespace {

constexpr std::string_view kSaveLabel = "save dictation";

// A dictation the automatic title applies to: no title (or a blank one) but some text.
bool needsTitle(const Dictation& dictation) {
    return (!dictation.title || text::isBlank(*dictation.title)) &&
           !text::isBlank(dictation.text());
}

} // namespace

HistoryViewModel::HistoryViewModel(std::shared_ptr<DictationStore> store, Executor& main)
    : store_(std::move(store))
    , defaultFolderID_([] { return std::optional<Uuid>(); })
    , core_(observation_, {Property::dictations, "History", "allDictations"}, main) {}

void HistoryViewModel::setRecordings(std::shared_ptr<AudioFileStoring> audio,
                                     std::shared_ptr<HeldNoteRecordings> held) {
    audio_ = std::move(audio);
    heldRecordings_ = std::move(held);
}

void HistoryViewModel::releaseRecording(const std::optional<Dictation>& dropped) {
    if (!dropped || !dropped->audio) {
        return;
    }
    // Deleted for good: recovery at the next start must not find the file and bring it back.
    if (audio_) {
        audio_->delete_(*dropped->audio);
    }
    if (heldRecordings_) {
        heldRecordings_->release(dropped->audio->filename);
    }
}

const Dictation* HistoryViewModel::listed(const Uuid& id) const {
    const std::optional<std::size_t> at = core_.indexOf(id);
    return at ? &dictations()[*at] : nullptr;
}

void HistoryViewModel::setDefaultFolderID(FolderProvider provider) {
    defaultFolderID_ = std::move(provider);
    observation_.notify(Property::defaultFolderID);
}

Task<void> HistoryViewModel::enqueue(Task<void> operation) {
    return queued(core_.enqueue(shared_from_this(), std::move(operation)));
}

Task<void> HistoryViewModel::load() {
    return loadStep(shared_from_this());
}

Task<void> HistoryViewModel::loadStep(std::shared_ptr<HistoryViewModel> self) {
    Task<std::vector<Dictation>> fetch = self->store_->allDictations();
    co_await self->core_.load(std::move(fetch));
}

Task<void> HistoryViewModel::refresh() {
    return enqueue(load());
}

Task<void> HistoryViewModel::insertSaved(Uuid id) {
    const std::shared_ptr<HistoryViewModel> self = shared_from_this();
    return queued(core_.enqueue(self, insertStep(self, id)));
}

Task<void> HistoryViewModel::insertStep(std::shared_ptr<HistoryViewModel> self, Uuid id) {
    std::optional<Dictation> stored;
    try {
        stored = co_await self->store_->dictation(id);
    } catch (...) {
        self->core_.log().error("dictation failed: " + errorDescription(std::current_exception()));
        co_return;
    }
    if (!stored) {
        co_return;
    }
    if (self->core_.updateInList(id, stored)) {
        co_return;
    }
    // The store's order: newest first; a new take goes before every older one.
    const std::vector<Dictation>& list = self->dictations();
    const auto at = std::lower_bound(list.begin(), list.end(), stored->createdAt,
                                     [](const Dictation& listed, const Date& createdAt) {
                                         return listed.createdAt > createdAt;
                                     });
    self->core_.insertInList(static_cast<std::size_t>(at - list.begin()), std::move(*stored));
}

std::vector<Dictation> HistoryViewModel::visibleDictations(const LibraryFolderFilter& filter,
                                                           std::string_view search) const {
    return LibrarySorting::visibleItems(dictations(), filter, search);
}

Task<void> HistoryViewModel::acceptRewrite(const Dictation& dictation) {
    return edit(dictation.id, [](Dictation& d) { d.rewriteDecision = RewriteDecision::accepted; });
}

Task<void> HistoryViewModel::revertRewrite(const Dictation& dictation) {
    return edit(dictation.id, [](Dictation& d) { d.rewriteDecision = RewriteDecision::reverted; });
}

Task<void> HistoryViewModel::togglePin(const Dictation& dictation) {
    return edit(dictation.id, [](Dictation& d) { d.pinned = !d.pinned; });
}

Task<void> HistoryViewModel::move(const Dictation& dictation, std::optional<Uuid> folderID) {
    return edit(dictation.id, [folderID](Dictation& d) { d.folderID = folderID; });
}

Task<void> HistoryViewModel::rename(std::string title, const Dictation& dictation) {
    std::string trimmed = text::trimmed(title);
    std::optional<std::string> newTitle =
        trimmed.empty() ? std::nullopt : std::optional(std::move(trimmed));
    return edit(dictation.id, [newTitle](Dictation& d) { d.title = newTitle; });
}

Task<void> HistoryViewModel::applyDefaultFolder(const Dictation& dictation) {
    if (dictation.folderID) {
        return completed();
    }
    const std::optional<Uuid> folder = defaultFolderID_ ? defaultFolderID_() : std::nullopt;
    if (!folder) {
        return completed();
    }
    return move(dictation, folder);
}

Task<void> HistoryViewModel::edit(const Uuid& id, Change change) {
    const std::shared_ptr<HistoryViewModel> self = shared_from_this();
    return queued(core_.enqueue(self, editStep(self, id, std::move(change))));
}

Task<void> HistoryViewModel::editStep(std::shared_ptr<HistoryViewModel> self, Uuid id,
                                      Change change) {
    auto stored = std::make_shared<std::optional<Dictation>>();
    Task<bool> write = self->core_.perform(std::string(kSaveLabel), std::string(saveFailureMessage),
                                           resave(self->store_, id, std::move(change), stored));
    const bool ok = co_await std::move(write);
    co_await self->settle(ok, id, std::move(*stored));
}

Task<void> HistoryViewModel::settle(bool written, const Uuid& id, std::optional<Dictation> stored) {
    // One record changed: the list takes it in place (no edit touches the creation date the
    // list is ordered by). A failed write, or a record the list does not hold, reloads.
    if (written && core_.updateInList(id, std::move(stored))) {
        return completed();
    }
    return load();
}

Task<void> HistoryViewModel::resave(std::shared_ptr<DictationStore> store, Uuid id, Change change,
                                    std::shared_ptr<std::optional<Dictation>> stored) {
    std::optional<Dictation> current = co_await store->dictation(id);
    if (!current) {
        // Deleted since the caller saw it: nothing to change, nothing to bring back.
        co_return;
    }
    change(*current);
    co_await store->saveDictation(*current);
    *stored = std::move(current);
}

Task<void> HistoryViewModel::autoTitle(Uuid id, TitleGenerator generator) {
    return autoTitleRun(shared_from_this(), id, std::move(generator));
}

Task<void> HistoryViewModel::autoTitleRun(std::shared_ptr<HistoryViewModel> self, Uuid id,
                                          TitleGenerator generator) {
    const Dictation* found = self->listed(id);
    if (found == nullptr || !needsTitle(*found) || !generator) {
        co_return;
    }
    const Dictation listed = *found;
    std::string suggested;
    try {
        suggested = co_await generator(listed.text());
    } catch (...) {
        // A generator is not supposed to fail; one that does simply gives no title.
        co_return;
    }
    std::string title = text::trimmed(suggested);
    if (title.empty()) {
        co_return;
    }
    Handle<void> step = self->core_.enqueue(self, autoTitleStep(self, id, std::move(title)));
    co_await step;
}

Task<void> HistoryViewModel::autoTitleStep(std::shared_ptr<HistoryViewModel> self, Uuid id,
                                           std::string title) {
    const Dictation* listed = self->listed(id);
    if (listed == nullptr || !needsTitle(*listed)) {
        co_return;
    }
    auto stored = std::make_shared<std::optional<Dictation>>();
    Task<bool> write =
        self->core_.perform(std::string(kSaveLabel), std::string(saveFailureMessage),
                            titleIfUntitled(self->store_, id, std::move(title), stored));
    const bool ok = co_await std::move(write);
    co_await self->settle(ok, id, std::move(*stored));
}

Task<void> HistoryViewModel::titleIfUntitled(std::shared_ptr<DictationStore> store, Uuid id,
                                             std::string title,
                                             std::shared_ptr<std::optional<Dictation>> stored) {
    std::optional<Dictation> current = co_await store->dictation(id);
    if (current && needsTitle(*current)) {
        current->title = std::move(title);
        co_await store->saveDictation(*current);
    }
    *stored = std::move(current);
}

Task<void> HistoryViewModel::delete_(const Dictation& dictation) {
    const std::shared_ptr<HistoryViewModel> self = shared_from_this();
    return queued(core_.enqueue(self, deleteStep(self, dictation)));
}

Task<void> HistoryViewModel::deleteStep(std::shared_ptr<HistoryViewModel> self,
                                        Dictation dictation) {
    auto deleted = std::make_shared<std::optional<Dictation>>();
    Task<bool> write = self->core_.perform(std::string(kSaveLabel), std::string(saveFailureMessage),
                                           deleteStored(self->store_, dictation.id, deleted));
    const bool ok = co_await std::move(write);
    if (ok && *deleted) {
        if ((*deleted)->audio && self->heldRecordings_) {
            self->heldRecordings_->hold((*deleted)->audio->filename);
        }
        self->releaseRecording(self->core_.recordDeletion(std::move(**deleted)));
    }
    co_await self->settle(ok, dictation.id, std::nullopt);
}

Task<void> HistoryViewModel::deleteStored(std::shared_ptr<DictationStore> store, Uuid id,
                                          std::shared_ptr<std::optional<Dictation>> deleted) {
    // The undo record is the dictation as stored, with every change made since the caller
    // read it.
    *deleted = co_await store->dictation(id);
    co_await store->deleteDictation(id);
}

Task<void> HistoryViewModel::undoDelete() {
    const std::shared_ptr<HistoryViewModel> self = shared_from_this();
    return queued(core_.enqueue(self, undoStep(self)));
}

Task<void> HistoryViewModel::undoStep(std::shared_ptr<HistoryViewModel> self) {
    std::optional<std::pair<Dictation, DeletionKey>> taken = self->core_.takeLastDeleted();
    if (!taken) {
        co_return;
    }
    Task<bool> write = self->core_.perform(std::string(kSaveLabel), std::string(saveFailureMessage),
                                           self->store_->saveDictation(taken->first));
    const bool ok = co_await std::move(write);
    if (ok && taken->first.audio && self->heldRecordings_) {
        // A record holds the recording again.
        self->heldRecordings_->release(taken->first.audio->filename);
    }
    if (!ok) {
        // The recording stays held: a later start removes it unless a record holds it then.
        self->core_.restoreLastDeleted(std::move(taken->first), taken->second);
    }
    co_await self->load();
}

void HistoryViewModel::clearLastDeleted(DeletionKey key) {
    releaseRecording(core_.clearLastDeleted(key));
}

} // namespace orlune
