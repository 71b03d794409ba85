#pragma once

#include "Core/Async/Subscription.hpp"
#include "OrluneUI/Content/Reshape/ReshapeNoteActions.hpp"

#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <string>

namespace orlune {

class NoteDraftEditor;
class NotesViewModel;
class ReshapeMenu;
class ReshapePreview;
class TransformPreviewModel;
class Transforming;

// The Reshape button of the note editor ("note.reshape"): the reshape menu for the body as it
// is when a transform is chosen, and, while a reshape runs or shows its result, a sheet with
// its preview. A finished text offers Replace note (only while the body still equals what was
// reshaped), Insert below and Save as note. Every way out of the sheet (Done, Return, Escape,
// Cancel, a result action, the sheet closing) resets the preview model. Disabled while the body
// is blank. GUI thread.
class NoteReshapeButton final : public QWidget {
    Q_OBJECT

public:
    NoteReshapeButton(std::shared_ptr<NoteDraftEditor> editor,
                      std::shared_ptr<NotesViewModel> notes,
                      std::shared_ptr<Transforming> transformer, QWidget* parent = nullptr);
    ~NoteReshapeButton() override;

    // The body to reshape now.
    void setText(std::string text);
    const std::string& text() const { return text_; }

    const std::shared_ptr<TransformPreviewModel>& previewModel() const { return preview_; }
    ReshapeMenu* menu() const { return menu_; }
    // The open sheet and its parts, or null.
    QDialog* sheet() const { return sheet_; }
    ReshapePreview* preview() const { return previewView_; }
    ReshapeNoteActions* noteActions() const { return actions_; }

    // The result actions.
    bool replace(const std::string& result, const std::string& source);
    void insertBelow(const std::string& result);

private:
    void refresh();
    void openSheet();
    void closeSheet();
    void finish();

    std::shared_ptr<NoteDraftEditor> editor_;
    std::shared_ptr<NotesViewModel> notes_;
    std::shared_ptr<Transforming> transformer_;
    std::shared_ptr<TransformPreviewModel> preview_;
    std::string text_;
    // Without an engine nothing can be reshaped.
    bool hasEngine_;
    ReshapeMenu* menu_;
    QPointer<QDialog> sheet_;
    ReshapePreview* previewView_ = nullptr;
    QPointer<ReshapeNoteActions> actions_;
    Subscription stateObservation_;
};

} // namespace orlune
