#include "OrluneUI/Kit/FolderPickerModel.hpp"

#include "Core/Async/Cancellation.hpp"
#include "Core/Async/Sleep.hpp"
#include "Core/Base/Duration.hpp"
#include "Core/Text/CaseMapping.hpp"
#include "Core/Text/Normalization.hpp"
#include "Core/Text/Trimming.hpp"

namespace orlune {

FolderPickerModel::FolderPickerModel(FolderPickerInputs inputs, std::function<void()> dismiss,
                                     Executor& executor)
    : inputs_(std::move(inputs))
    , dismiss_(std::move(dismiss))
    , executor_(executor) {
    followUndoOffer();
}

FolderPickerModel::~FolderPickerModel() {
    wait_.cancel();
}

void FolderPickerModel::update(FolderPickerInputs inputs) {
    inputs_ = std::move(inputs);
    followUndoOffer();
}

std::vector<FolderPickerModel::Destination> FolderPickerModel::destinations() const {
    std::vector<Destination> out;
    out.push_back({"tray", "Unfiled", std::nullopt, !inputs_.selectedFolderID.has_value()});
    for (const Folder& folder : inputs_.folders) {
        out.push_back({"folder", folder.name, folder.id, inputs_.selectedFolderID == folder.id});
    }
    return out;
}

void FolderPickerModel::choose(const std::optional<Uuid>& folderID) {
    if (inputs_.onAssign) {
        inputs_.onAssign(folderID);
    }
    done();
}

void FolderPickerModel::done() {
    if (dismiss_) {
        dismiss_();
    }
}

bool FolderPickerModel::isDuplicateName(const std::string& candidate,
                                        const std::optional<Uuid>& excluding) const {
    const std::string key = text::lowercased(text::trimmed(candidate));
    if (key.empty()) {
        return false;
    }
    for (const Folder& folder : inputs_.folders) {
        if (excluding && *excluding == folder.id) {
            continue;
        }
        if (text::canonicallyEqual(text::lowercased(folder.name), key)) {
            return true;
        }
    }
    return false;
}

bool FolderPickerModel::showsAddButton() const {
    return !text::trimmed(newFolderName_).empty();
}

bool FolderPickerModel::createFolder() {
    const std::string name = text::trimmed(newFolderName_);
    if (name.empty() || newNameClashes()) {
        return false;
    }
    if (inputs_.onCreate) {
        inputs_.onCreate(name);
    }
    newFolderName_.clear();
    newFieldFocused_ = false;
    return true;
}

void FolderPickerModel::beginRename(const Folder& folder) {
    renamingID_ = folder.id;
    renameText_ = folder.name;
}

bool FolderPickerModel::renameClashes() const {
    return renamingID_ && isDuplicateName(renameText_, renamingID_);
}

void FolderPickerModel::commitRename(const Folder& folder) {
    const std::string name = text::trimmed(renameText_);
    if (isDuplicateName(name, folder.id)) {
        return;
    }
    if (!name.empty() && name != folder.name && inputs_.onRename) {
        inputs_.onRename(folder, name);
    }
    renamingID_.reset();
}

void FolderPickerModel::deleteFolder(const Folder& folder) {
    if (inputs_.onDelete) {
        inputs_.onDelete(folder);
    }
}

void FolderPickerModel::undoDelete() {
    if (inputs_.onUndoDelete) {
        inputs_.onUndoDelete();
    }
}

std::optional<std::string> FolderPickerModel::undoMessage() const {
    if (!inputs_.lastDeleted) {
        return std::nullopt;
    }
    return "Deleted \u201C" + inputs_.lastDeleted->name + "\u201D";
}

void FolderPickerModel::followUndoOffer() {
    std::optional<Key> key;
    if (inputs_.lastDeleted) {
        key = Key{inputs_.lastDeleted->id, inputs_.lastDeleted->createdAt};
    }
    if (key == waitingKey_) {
        return;
    }
    // The running wait (if any) ends now and reports its own folder.
    wait_.cancel();
    wait_ = {};
    waitingKey_ = key;
    if (key) {
        wait_ = spawn(executor_, undoWait(*inputs_.lastDeleted, inputs_.onClearUndoDelete));
    }
}

Task<void> FolderPickerModel::undoWait(Folder folder, std::function<void(const Folder&)> onClear) {
    try {
        co_await sleepFor(Duration::seconds(kUndoSeconds));
    } catch (const Cancelled&) {
        // Replaced, removed or closed: the offer ends now.
    }
    if (onClear) {
        onClear(folder);
    }
}

} // namespace orlune
