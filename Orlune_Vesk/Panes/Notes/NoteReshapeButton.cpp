#include "Orlune_Vesk/Panes/Notes/NoteReshapeButton.hpp"

#include "Core/Text/Trimming.hpp"
#include "OrluneFeatures/Library/NoteDraftEditor.hpp"
#include "OrluneFeatures/Library/NotesViewModel.hpp"
#include "OrluneFeatures/Reshape/TransformPreviewModel.hpp"
#include "OrluneUI/Content/IconTitle.hpp"
#include "OrluneUI/Content/Reshape/ReshapeMenu.hpp"
#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "Orlune_Vesk/Panes/Common/ReshapeControl.hpp"

#include <QHBoxLayout>

namespace orlune {
namespace {

Executor& executorOf(const QWidget* widget) {
    Executor* executor = KitEnvironment::executor(widget);
    return executor != nullptr ? *executor : Executor::main();
}

Task<bool> saveAsNote(std::weak_ptr<NotesViewModel> weak, std::string text) {
    const std::shared_ptr<NotesViewModel> notes = weak.lock();
    if (!notes) {
        co_return false;
    }
    Task<bool> save = notes->saveAsNote(std::move(text));
    const bool saved = co_await std::move(save);
    co_return saved;
}

} // namespace

NoteReshapeButton::NoteReshapeButton(std::shared_ptr<NoteDraftEditor> editor,
                                     std::shared_ptr<NotesViewModel> notes,
                                     std::shared_ptr<Transforming> transformer, QWidget* parent)
    : QWidget(parent)
    , editor_(std::move(editor))
    , notes_(std::move(notes))
    , transformer_(std::move(transformer))
    , preview_(std::make_shared<TransformPreviewModel>(
          transformer_, TransformPreviewModel::noKeepAlive(), executorOf(parent)))
    , text_(editor_->body()) {
    setObjectName(QStringLiteral("note.reshapeControl"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    control_ = new ReshapeControl(
        preview_, text_,
        [](QWidget* host) -> QWidget* {
            return new IconTitleLabel("wand.and.sparkles", QStringLiteral("Reshape"),
                                      OrluneFonts::caption(), OrluneColors::textPrimary, host);
        },
        [this](const std::string& result, const std::string& source, std::function<void()> finish,
               QWidget* host) -> QWidget* {
            auto* actions = new ReshapeNoteActions(
                result, editor_->bodyEquals(source),
                [this, result, source, finish] {
                    // Refused while the body changed since the reshape began: the sheet stays.
                    if (editor_->replaceBody(result, source)) {
                        finish();
                    }
                },
                [this, result, finish] {
                    editor_->append(result);
                    finish();
                },
                [weakNotes = std::weak_ptr<NotesViewModel>(notes_), result] {
                    return saveAsNote(weakNotes, result);
                },
                host);
            actions_ = actions;
            return actions;
        },
        this);
    KitAccessibility::setIdentifier(control_->menu(), QStringLiteral("note.reshape"));
    control_->menu()->setAccessibleName(QStringLiteral("Reshape"));
    row->addWidget(control_);
    refreshEnabled();
}

NoteReshapeButton::~NoteReshapeButton() = default;

ReshapeMenu* NoteReshapeButton::menu() const {
    return control_->menu();
}

QDialog* NoteReshapeButton::sheet() const {
    return control_->sheet();
}

void NoteReshapeButton::setText(std::string text) {
    text_ = std::move(text);
    control_->setText(text_);
    refreshEnabled();
    if (actions_) {
        // The offer to replace follows the body while the result shows.
        actions_->setCanReplace(editor_->bodyEquals(preview_->source()));
    }
}

void NoteReshapeButton::refreshEnabled() {
    // Without an engine nothing can be reshaped.
    control_->menu()->setEnabled(transformer_ != nullptr && !text::trimmed(text_).empty());
}

bool NoteReshapeButton::replace(const std::string& result, const std::string& source) {
    if (!editor_->replaceBody(result, source)) {
        return false;
    }
    preview_->reset();
    return true;
}

void NoteReshapeButton::insertBelow(const std::string& result) {
    editor_->append(result);
    preview_->reset();
}

} // namespace orlune
