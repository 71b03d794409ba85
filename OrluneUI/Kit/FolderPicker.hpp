#pragma once

#include "OrluneUI/Kit/FolderPickerModel.hpp"

#include <QWidget>
#include <memory>

class QLineEdit;
class QVBoxLayout;

namespace orlune {

class KitLabel;
class KitTextButton;
class UndoBanner;

// The sheet in which the user files an item into a folder and keeps the folder list in order:
// "Move to" (Unfiled, then every folder, the current one marked), "Manage" (new folder,
// rename in place, delete from a row's context menu, the Linux stand-in for a swipe) and an undo
// banner at the bottom while a deletion can be undone. At least 380 by 440. Escape and "Done"
// close it through `dismiss`.
class FolderPicker final : public QWidget {
    Q_OBJECT

public:
    FolderPicker(FolderPickerInputs inputs, std::function<void()> dismiss, Executor& executor,
                 QWidget* parent = nullptr);
    ~FolderPicker() override;

    // New values from the owner (folders, current folder, last deleted).
    void update(FolderPickerInputs inputs);
    FolderPickerModel& model() { return *model_; }

    QLineEdit* newFolderField() const { return newField_; }
    KitTextButton* addButton() const { return add_; }
    KitLabel* newFolderMessage() const { return newMessage_; }
    // The rename field and Save button of the row in rename mode, or null.
    QLineEdit* renameField() const { return renameField_; }
    KitTextButton* saveButton() const { return save_; }
    KitLabel* renameMessage() const { return renameMessage_; }
    UndoBanner* undoBanner() const { return banner_; }
    // The "Move to" rows and the rename buttons of the display rows, in order.
    std::vector<QWidget*> destinationRows() const { return destinations_; }
    std::vector<QWidget*> renameButtons() const { return renameButtons_; }
    // The folder rows of "Manage" (each offers "Delete" in its context menu).
    std::vector<QWidget*> folderRows() const { return folderRows_; }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void refreshNewFolder();
    void refreshRename();
    void placeBanner();

    std::unique_ptr<FolderPickerModel> model_;
    QVBoxLayout* moveRows_ = nullptr;
    QVBoxLayout* manageRows_ = nullptr;
    QLineEdit* newField_ = nullptr;
    KitTextButton* add_ = nullptr;
    KitLabel* newMessage_ = nullptr;
    QLineEdit* renameField_ = nullptr;
    KitTextButton* save_ = nullptr;
    KitLabel* renameMessage_ = nullptr;
    UndoBanner* banner_ = nullptr;
    std::vector<QWidget*> destinations_;
    std::vector<QWidget*> renameButtons_;
    std::vector<QWidget*> folderRows_;
};

} // namespace orlune
