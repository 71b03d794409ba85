#pragma once

#include "Core/Async/Executor.hpp"
#include "Core/Async/ObservationRegistrar.hpp"
#include "Core/Async/Task.hpp"
#include "Core/Records/Folder.hpp"
#include "Core/Services/DateProviding.hpp"
#include "Core/Services/DictationStore.hpp"
#include "OrluneFeatures/Library/DeletedFolder.hpp"
#include "OrluneFeatures/Library/ListModelCore.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlune {

// The library's folders: the list as the store returns it, and create, rename, delete and one
// undo of a delete, which brings the folder back and files its dictations and notes into it
// again.
//
// Every write goes through the model's chain and ends with a reload; name checks, the new
// folder's sort index and creation time are taken at the write's turn, so two quick creates of
// one name give one folder. A failed write is logged (category "Folders", "<label> failed:
// <description>") and leaves "Couldn’t save folder" in lastErrorMessage. Main thread only;
// make it with std::make_shared.
class FoldersViewModel : public std::enable_shared_from_this<FoldersViewModel> {
public:
    enum class Property { folders, lastErrorMessage, lastDeleted, pendingWork };

    static constexpr std::string_view saveFailureMessage = "Couldn\u2019t save folder";
    static constexpr std::string_view duplicateNameMessage =
        "A folder with that name already exists";

    FoldersViewModel(std::shared_ptr<DictationStore> store,
                     std::shared_ptr<const DateProviding> clock, Executor& main = Executor::main());
    FoldersViewModel(const FoldersViewModel&) = delete;
    FoldersViewModel& operator=(const FoldersViewModel&) = delete;

    Subscription observe(Property property, std::function<void()> observer) const {
        return observation_.observe(property, std::move(observer));
    }

    // Every folder, in the store's order.
    const std::vector<Folder>& folders() const { return core_.list(); }
    const std::optional<std::string>& lastErrorMessage() const { return core_.lastErrorMessage(); }
    const std::optional<DeletedFolder>& lastDeleted() const { return core_.lastDeleted(); }
    std::optional<DeletionKey> lastDeletedKey() const { return core_.lastDeletedKey(); }
    const std::optional<Handle<void>>& pendingWork() const { return core_.pendingWork(); }

    Task<void> enqueue(Task<void> operation);
    Task<void> load();
    Task<void> refresh();

    // Whether another folder (not `excluding`) has the name, ignoring case and surrounding
    // blanks; false for a blank name. Reads the list as it is now.
    bool isDuplicateName(std::string_view name, std::optional<Uuid> excluding = std::nullopt) const;

    // Makes a folder of the trimmed name at the end of the order. None for a blank name
    // (nothing else happens), a duplicate ("A folder with that name already exists") or a
    // failed save.
    Task<std::optional<Folder>> create(std::string name);
    // Renames the folder to the trimmed name; a blank name does nothing, a duplicate is refused.
    Task<void> rename(const Folder& folder, std::string name);
    // Deletes the folder (the store unfiles what is in it); only a delete that succeeded is
    // kept for undo, with what was filed in it.
    Task<void> delete_(const Folder& folder);
    // Saves the folder back and files into it again each recorded dictation and note that
    // still exists and has not been filed elsewhere since; nothing else of them changes.
    Task<void> undoDelete();
    void clearLastDeleted(DeletionKey key);

private:
    using Core = ListModelCore<Folder, DeletedFolder, Property>;

    Task<bool> perform(std::string_view label, Task<void> operation);
    static Task<void> loadStep(std::shared_ptr<FoldersViewModel> self);
    static Task<void> createStep(std::shared_ptr<FoldersViewModel> self, std::string name,
                                 std::shared_ptr<std::optional<Folder>> result);
    static Task<void> renameStep(std::shared_ptr<FoldersViewModel> self, Uuid id, std::string name);
    static Task<void> renameStored(std::shared_ptr<DictationStore> store, Uuid id,
                                   std::string name);
    static Task<void> deleteStep(std::shared_ptr<FoldersViewModel> self, Folder folder);
    static Task<void> undoStep(std::shared_ptr<FoldersViewModel> self);
    static Task<void> refile(std::shared_ptr<DictationStore> store, DeletedFolder record);

    ObservationRegistrar<Property> observation_;
    std::shared_ptr<DictationStore> store_;
    std::shared_ptr<const DateProviding> clock_;
    Core core_;
};

} // namespace orlune
