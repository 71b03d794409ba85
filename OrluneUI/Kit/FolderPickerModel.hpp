#pragma once

#include "Core/Async/Executor.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/Task.hpp"
#include "Core/Base/Date.hpp"
#include "Core/Base/Uuid.hpp"
#include "Core/Records/Folder.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orlune {

// The inputs of the folder picker: the folders and current folder as values, every change as a
// callback. The picker changes nothing itself.
struct FolderPickerInputs {
    std::vector<Folder> folders;
    std::optional<Uuid> selectedFolderID;
    std::function<void(const std::string&)> onCreate;
    std::function<void(const Folder&, const std::string&)> onRename;
    std::function<void(const Folder&)> onDelete;
    std::function<void(const std::optional<Uuid>&)> onAssign;
    std::optional<Folder> lastDeleted;
    std::function<void()> onUndoDelete;
    // An undo offer ended (its 4-second wait ran out, or the offer was replaced or removed).
    // It names the deleted folder the offer was for: the owner drops its undo record only when
    // the record is still for that folder, so a wait that ends never clears a newer deletion.
    std::function<void(const Folder&)> onClearUndoDelete;
};

// The behaviour of the folder picker without its widgets: the destinations, the new-folder
// field, rename mode, name validation and the undo wait. GUI thread (the executor's thread).
class FolderPickerModel {
public:
    struct Destination {
        std::string symbol;
        std::string title;
        std::optional<Uuid> folderID;
        bool isMarked = false;
    };

    // `dismiss` closes the sheet; `executor` runs the undo wait.
    FolderPickerModel(FolderPickerInputs inputs, std::function<void()> dismiss, Executor& executor);
    // Closing the sheet ends a showing undo offer at once.
    ~FolderPickerModel();
    FolderPickerModel(const FolderPickerModel&) = delete;
    FolderPickerModel& operator=(const FolderPickerModel&) = delete;

    // New values from the owner; the private state (fields, rename mode) survives. A new
    // deleted folder (another id or creation date) restarts the undo wait; the same one does
    // not.
    void update(FolderPickerInputs inputs);
    const FolderPickerInputs& inputs() const { return inputs_; }

    // "Move to": "Unfiled", then every folder in the given order.
    std::vector<Destination> destinations() const;
    // Calls onAssign with the choice, then dismiss.
    void choose(const std::optional<Uuid>& folderID);
    // "Done" and Escape: closes without a choice.
    void done();

    // A trimmed, lower-cased candidate equal (canonically) to another folder's lower-cased
    // name. Blank candidates never clash; stored names are not trimmed.
    bool isDuplicateName(const std::string& candidate, const std::optional<Uuid>& excluding) const;

    // The new-folder field.
    const std::string& newFolderName() const { return newFolderName_; }
    void setNewFolderName(std::string text) { newFolderName_ = std::move(text); }
    bool newFieldFocused() const { return newFieldFocused_; }
    void setNewFieldFocused(bool focused) { newFieldFocused_ = focused; }
    bool showsAddButton() const;
    bool newNameClashes() const { return isDuplicateName(newFolderName_, std::nullopt); }
    // Creates a folder from the field when the name is valid; returns whether it did.
    bool createFolder();

    // Rename mode.
    const std::optional<Uuid>& renamingID() const { return renamingID_; }
    const std::string& renameText() const { return renameText_; }
    void setRenameText(std::string text) { renameText_ = std::move(text); }
    void beginRename(const Folder& folder);
    bool renameClashes() const;
    // Commits the rename field of `folder`'s row; stays in rename mode on a clash.
    void commitRename(const Folder& folder);

    void deleteFolder(const Folder& folder);
    void undoDelete();

    // The undo banner's message for the current offer ("Deleted “name”"), or none.
    std::optional<std::string> undoMessage() const;
    // Whether an undo wait is running.
    bool isWaiting() const { return wait_.valid() && !wait_.done(); }

    static constexpr int kUndoSeconds = 4;

private:
    struct Key {
        Uuid id;
        Date createdAt;
        bool operator==(const Key&) const = default;
    };
    static Task<void> undoWait(Folder folder, std::function<void(const Folder&)> onClear);
    void followUndoOffer();

    FolderPickerInputs inputs_;
    std::function<void()> dismiss_;
    Executor& executor_;
    std::string newFolderName_;
    std::optional<Uuid> renamingID_;
    std::string renameText_;
    bool newFieldFocused_ = false;
    std::optional<Key> waitingKey_;
    Handle<void> wait_;
};

} // namespace orlune
