// The library page: automatic titles, the layout, the default folder (with the folder sheet)
// and whether a note opens after dictation.

#include "Core/Async/Handle.hpp"
#include "OrluneFeatures/Library/FoldersViewModel.hpp"
#include "OrluneFeatures/Settings/SettingsViewModel.hpp"
#include "OrluneUI/Kit/FolderPicker.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "Orlune_Vesk/Settings/SettingsPaneView.hpp"

#include <QDialog>
#include <QVBoxLayout>

namespace orlune {

void SettingsPaneView::buildLibraryPage(QVBoxLayout* content) {
    QWidget* page = pageContent_;
    std::shared_ptr<SettingsViewModel> model = inputs_.model;
    auto* organize = new SettingsGroup(QStringLiteral("Organize"), page);
    auto* autoTitle = new SettingsToggleRow(
        QStringLiteral("Auto-title"), QStringLiteral("Name new dictations & notes for you"),
        Binding<bool>{[model] { return model->autoTitle(); },
                      [model](const bool& on) { model->setAutoTitle(on); }});
    autoTitle->toggle()->setObjectName(QStringLiteral("mac.settings.autoTitle"));
    organize->addRow(autoTitle);
    auto* layout = new SettingsLayoutRow(
        QStringLiteral("Layout"),
        Binding<LibraryLayout>{[model] { return model->libraryLayout(); },
                               [model](const LibraryLayout& l) { model->setLibraryLayout(l); }});
    layout->setObjectName(QStringLiteral("mac.settings.layout"));
    organize->addRow(layout);
    const std::vector<Folder> folders = folderList();
    auto* folder = new SettingsActionRow(
        QStringLiteral("Default folder"), QString::fromStdString(model->defaultFolderName(folders)),
        QStringLiteral("Choose\u2026"), false, [this] { showFolderPicker(); });
    folder->button()->setObjectName(QStringLiteral("mac.settings.defaultFolder"));
    organize->addRow(folder);
    content->addWidget(organize);

    auto* after = new SettingsGroup(QStringLiteral("After dictation"), page);
    auto* autoOpen = new SettingsToggleRow(
        QStringLiteral("Auto-open note"), QStringLiteral("Open the cleaned note after dictation"),
        Binding<bool>{[model] { return model->autoOpenNote(); },
                      [model](const bool& on) { model->setAutoOpenNote(on); }});
    autoOpen->toggle()->setObjectName(QStringLiteral("mac.settings.autoOpenNote"));
    after->addRow(autoOpen);
    content->addWidget(after);
}

namespace {

FolderPickerInputs pickerInputs(const std::shared_ptr<SettingsViewModel>& model,
                                const std::shared_ptr<FoldersViewModel>& folders,
                                Executor& executor) {
    FolderPickerInputs in;
    in.selectedFolderID = model->defaultFolderID();
    in.onAssign = [model](const std::optional<Uuid>& id) { model->setDefaultFolderID(id); };
    if (!folders) {
        return in;
    }
    in.folders = folders->folders();
    if (folders->lastDeleted()) {
        in.lastDeleted = folders->lastDeleted()->folder;
    }
    Executor* run = &executor;
    in.onCreate = [folders, run](const std::string& name) { spawn(*run, folders->create(name)); };
    in.onRename = [folders, run](const Folder& folder, const std::string& name) {
        spawn(*run, folders->rename(folder, name));
    };
    in.onDelete = [folders, run](const Folder& folder) { spawn(*run, folders->delete_(folder)); };
    in.onUndoDelete = [folders, run] { spawn(*run, folders->undoDelete()); };
    in.onClearUndoDelete = [folders](const Folder& folder) {
        // Only the offer still for that folder: a newer deletion keeps its undo.
        const auto key = folders->lastDeletedKey();
        if (key && folders->lastDeleted() && folders->lastDeleted()->folder.id == folder.id) {
            folders->clearLastDeleted(*key);
        }
    };
    return in;
}

} // namespace

void SettingsPaneView::showFolderPicker() {
    Executor* executor = KitEnvironment::executor(this);
    if (folderSheet_ || executor == nullptr) {
        return;
    }
    auto* sheet = new QDialog(this);
    sheet->setObjectName(QStringLiteral("mac.settings.folderSheet"));
    sheet->setWindowTitle(QStringLiteral("Default folder"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setMinimumSize(380, 440);
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 0, 0, 0);
    folderPicker_ = new FolderPicker(
        pickerInputs(inputs_.model, inputs_.folders, *executor), [sheet] { sheet->close(); },
        *executor, sheet);
    column->addWidget(folderPicker_);
    connect(sheet, &QObject::destroyed, this, [this] { folderPicker_ = nullptr; });
    folderSheet_ = sheet;
    sheet->open();
}

void SettingsPaneView::updateFolderPicker() {
    Executor* executor = KitEnvironment::executor(this);
    if (folderPicker_ != nullptr && executor != nullptr) {
        folderPicker_->update(pickerInputs(inputs_.model, inputs_.folders, *executor));
    }
}

} // namespace orlune
