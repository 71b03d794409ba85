#pragma once

#include "OrluneUI/Content/Reshape/ReshapeNoteActions.hpp"

#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <string>

namespace orlune {

class NoteDraftEditor;
class NotesViewModel;
class ReshapeControl;
class ReshapeMenu;
class TransformPreviewModel;
class Transforming;

// The Reshape button of the note editor ("note.reshape"): the shared reshape control over the
// body as it is when a transform is chosen, whose finished text offers Replace note (only while
// the body still equals what was reshaped), Insert below and Save as note. Disabled while the
// body is blank or there is no engine. GUI thread.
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
    ReshapeMenu* menu() const;
    // The open sheet, or null.
    QDialog* sheet() const;
    // The actions under a finished text while they show, or null.
    ReshapeNoteActions* noteActions() const { return actions_; }

    // The result actions; each closes the sheet when it took effect.
    bool replace(const std::string& result, const std::string& source);
    void insertBelow(const std::string& result);

private:
    void refreshEnabled();

    std::shared_ptr<NoteDraftEditor> editor_;
    std::shared_ptr<NotesViewModel> notes_;
    std::shared_ptr<Transforming> transformer_;
    std::shared_ptr<TransformPreviewModel> preview_;
    std::string text_;
    ReshapeControl* control_;
    QPointer<ReshapeNoteActions> actions_;
};

} // namespace orlune
