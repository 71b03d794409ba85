#pragma once

#include "Core/Async/Executor.hpp"
#include "Core/Async/ObservationRegistrar.hpp"
#include "Core/Async/Task.hpp"
#include "Core/Base/Uuid.hpp"
#include "Core/Records/Dictation.hpp"
#include "Core/Records/LibraryFolderFilter.hpp"
#include "Core/Services/AudioFileStoring.hpp"
#include "Core/Services/DictationStore.hpp"
#include "OrluneFeatures/Library/HeldNoteRecordings.hpp"
#include "OrluneFeatures/Library/ListModelCore.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlune {

// The dictation history: every saved dictation as the store returns it, its visible order,
// and the writes the history offers (the choice between polished and spoken text, pin, folder,
// title, automatic title, delete and one undo).
//
// Every write goes through the model's chain, in call order. A write re-reads its dictation
// from the store at its turn and changes only its own field, so quick edits of different fields
// all survive and a dictation deleted meanwhile is not brought back; the list then takes what
// the store holds for that dictation in place (an undo, a failed write or a dictation the list
// does not hold reloads the whole list). No operation reports failure to its caller: a failed write
// is logged (category "History") and leaves "Couldn’t save your choice" in lastErrorMessage until
// the next successful write; a failed fetch is only logged.
//
// Main thread only. Make it with std::make_shared: queued work holds the model until it ran.
class HistoryViewModel : public std::enable_shared_from_this<HistoryViewModel> {
public:
    enum class Property { dictations, lastErrorMessage, lastDeleted, defaultFolderID, pendingWork };

    // The folder newly saved dictations are filed in; none files them nowhere.
    using FolderProvider = std::function<std::optional<Uuid>()>;
    // Suggests a title for a text; never fails (an empty answer means none).
    using TitleGenerator = std::function<Task<std::string>(std::string)>;

    static constexpr std::string_view saveFailureMessage = "Couldn\u2019t save your choice";

    // Nothing is fetched; the chain's tasks run on `main`, which must outlive the model.
    explicit HistoryViewModel(std::shared_ptr<DictationStore> store,
                              Executor& main = Executor::main());
    HistoryViewModel(const HistoryViewModel&) = delete;
    HistoryViewModel& operator=(const HistoryViewModel&) = delete;

    Subscription observe(Property property, std::function<void()> observer) const {
        return observation_.observe(property, std::move(observer));
    }

    // Every dictation, in the store's order.
    const std::vector<Dictation>& dictations() const { return core_.list(); }
    // The listed dictation `id`; none when it is not listed. Cheap on a long history.
    const Dictation* listed(const Uuid& id) const;
    // How `dictations` last changed: one record in place, added or gone, or the whole list.
    // Read it while its change is announced.
    const ListChange& lastChange() const { return core_.lastChange(); }
    const std::optional<std::string>& lastErrorMessage() const { return core_.lastErrorMessage(); }
    // The dictation of the last successful delete, for one undo.
    const std::optional<Dictation>& lastDeleted() const { return core_.lastDeleted(); }
    std::optional<DeletionKey> lastDeletedKey() const { return core_.lastDeletedKey(); }
    const std::optional<Handle<void>>& pendingWork() const { return core_.pendingWork(); }

    // Where a deleted dictation's recording goes: it stays, named in `held`, while the undo is
    // offered, and is removed from `audio` once the offer ends without an undo (a later start
    // removes what a quit left held). Without these, recordings stay where they are.
    void setRecordings(std::shared_ptr<AudioFileStoring> audio,
                       std::shared_ptr<HeldNoteRecordings> held);

    // Answers none until the workspace installs its own. Every assignment is announced.
    const FolderProvider& defaultFolderID() const { return defaultFolderID_; }
    void setDefaultFolderID(FolderProvider provider);

    // Runs `operation` after every operation queued before it; completes when it has run.
    Task<void> enqueue(Task<void> operation);
    // Fetches the list now, outside the chain.
    Task<void> load();
    // load() through the chain.
    Task<void> refresh();
    // Brings a dictation saved elsewhere (a take, a recovered recording) into the list, read
    // from the store at its turn and put at its place in the store's order: the rest of the
    // list is not read again. One the list holds already is updated in place; one the store
    // does not hold changes nothing. A failed read is logged.
    Task<void> insertSaved(Uuid id);

    // The dictations of `filter` that match `search`, in display order.
    std::vector<Dictation> visibleDictations(const LibraryFolderFilter& filter,
                                             std::string_view search) const;

    // The user keeps the polished text.
    Task<void> acceptRewrite(const Dictation& dictation);
    // The user keeps the spoken words.
    Task<void> revertRewrite(const Dictation& dictation);
    // Flips the stored pin.
    Task<void> togglePin(const Dictation& dictation);
    // Files the dictation in `folderID`; none makes it unfiled.
    Task<void> move(const Dictation& dictation, std::optional<Uuid> folderID);
    // The trimmed title; a blank one removes the title.
    Task<void> rename(std::string title, const Dictation& dictation);
    // Files a dictation without a folder into the default folder, when there is one.
    Task<void> applyDefaultFolder(const Dictation& dictation);
    // Titles the dictation `id` when it has no title but has text: awaits `generator` outside
    // the chain, then, at its turn, saves the trimmed answer when the stored dictation still
    // needs a title and the answer is not blank.
    Task<void> autoTitle(Uuid id, TitleGenerator generator);
    // Deletes the dictation; only a delete that succeeded is kept for undo.
    Task<void> delete_(const Dictation& dictation);
    // Saves the undo record back at its turn (nothing when there is none then). A failed save
    // keeps the record for another try.
    Task<void> undoDelete();
    // Forgets the undo record at once when it is the one of deletion `key`; its recording is
    // removed.
    void clearLastDeleted(DeletionKey key);

private:
    using Core = ListModelCore<Dictation, Dictation, Property>;
    using Change = std::function<void(Dictation&)>;

    Task<void> edit(const Uuid& id, Change change);
    static Task<void> editStep(std::shared_ptr<HistoryViewModel> self, Uuid id, Change change);
    // Brings the list in line with one written dictation: `stored` is what the store holds
    // for `id` now (none: it is gone).
    Task<void> settle(bool written, const Uuid& id, std::optional<Dictation> stored);
    static Task<void> resave(std::shared_ptr<DictationStore> store, Uuid id, Change change,
                             std::shared_ptr<std::optional<Dictation>> stored);
    static Task<void> loadStep(std::shared_ptr<HistoryViewModel> self);
    static Task<void> insertStep(std::shared_ptr<HistoryViewModel> self, Uuid id);
    static Task<void> autoTitleRun(std::shared_ptr<HistoryViewModel> self, Uuid id,
                                   TitleGenerator generator);
    static Task<void> autoTitleStep(std::shared_ptr<HistoryViewModel> self, Uuid id,
                                    std::string title);
    static Task<void> titleIfUntitled(std::shared_ptr<DictationStore> store, Uuid id,
                                      std::string title,
                                      std::shared_ptr<std::optional<Dictation>> stored);
    static Task<void> deleteStep(std::shared_ptr<HistoryViewModel> self, Dictation dictation);
    static Task<void> deleteStored(std::shared_ptr<DictationStore> store, Uuid id,
                                   std::shared_ptr<std::optional<Dictation>> deleted);
    static Task<void> undoStep(std::shared_ptr<HistoryViewModel> self);

    // The recording of a deleted dictation whose undo is no longer offered goes.
    void releaseRecording(const std::optional<Dictation>& dropped);

    ObservationRegistrar<Property> observation_;
    std::shared_ptr<DictationStore> store_;
    std::shared_ptr<AudioFileStoring> audio_;
    std::shared_ptr<HeldNoteRecordings> heldRecordings_;
    FolderProvider defaultFolderID_;
    Core core_;
};

} // namespace orlune
