#include "Orlune_Vesk/Panes/Notes/NoteReshapeButton.hpp"

#include "Core/Text/Trimming.hpp"
#include "OrluneFeatures/Library/NoteDraftEditor.hpp"
#include "OrluneFeatures/Library/NotesViewModel.hpp"
#include "OrluneFeatures/Reshape/TransformPreviewModel.hpp"
#include "OrluneUI/Content/IconTitle.hpp"
#include "OrluneUI/Content/Reshape/OpenReshapeSettingsAction.hpp"
#include "OrluneUI/Content/Reshape/ReshapeMenu.hpp"
#include "OrluneUI/Content/Reshape/ReshapeNoteActions.hpp"
#include "OrluneUI/Content/Reshape/ReshapePreview.hpp"
#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "OrluneUI/Kit/KitTextButton.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/PlatformLook.hpp"

#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QShortcut>
#include <QVBoxLayout>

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

// The reshape sheet: Escape and closing the window end the reshape like Done does.
class ReshapeSheet final : public QDialog {
public:
    ReshapeSheet(std::function<void()> onEnd, QWidget* parent)
        : QDialog(parent)
        , onEnd_(std::move(onEnd)) {}
    void done(int result) override {
        QDialog::done(result);
        if (onEnd_) {
            onEnd_();
        }
    }
    void disarm() { onEnd_ = nullptr; }

private:
    std::function<void()> onEnd_;
};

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
    , text_(editor_->body())
    , hasEngine_(transformer_ != nullptr) {
    setObjectName(QStringLiteral("note.reshape"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    menu_ = new ReshapeMenu(
        [this](const TextTransform& transform) {
            if (hasEngine_) {
                preview_->start(transform, text_);
            }
        },
        [](QWidget* host) -> QWidget* {
            return new IconTitleLabel("wand.and.sparkles", QStringLiteral("Reshape"),
                                      OrluneFonts::caption(), OrluneColors::textPrimary, host);
        },
        this);
    KitAccessibility::setIdentifier(menu_, QStringLiteral("note.reshape"));
    menu_->setAccessibleName(QStringLiteral("Reshape"));
    row->addWidget(menu_);
    stateObservation_ =
        preview_->observe(TransformPreviewModel::Property::state, [this] { refresh(); });
    refresh();
}

NoteReshapeButton::~NoteReshapeButton() {
    stateObservation_.cancel();
    closeSheet();
    preview_->reset();
}

void NoteReshapeButton::setText(std::string text) {
    text_ = std::move(text);
    menu_->setEnabled(hasEngine_ && !text::trimmed(text_).empty());
    if (actions_) {
        // The offer to replace follows the body while the result shows.
        actions_->setCanReplace(editor_->bodyEquals(preview_->source()));
    }
}

void NoteReshapeButton::refresh() {
    menu_->setEnabled(hasEngine_ && !text::trimmed(text_).empty());
    if (!preview_->isActive()) {
        closeSheet();
        return;
    }
    if (!sheet_) {
        openSheet();
    }
    previewView_->setState(preview_->state());
}

void NoteReshapeButton::finish() {
    preview_->reset();
}

bool NoteReshapeButton::replace(const std::string& result, const std::string& source) {
    if (!editor_->replaceBody(result, source)) {
        return false;
    }
    finish();
    return true;
}

void NoteReshapeButton::insertBelow(const std::string& result) {
    editor_->append(result);
    finish();
}

void NoteReshapeButton::openSheet() {
    auto* sheet = new ReshapeSheet([this] { finish(); }, window());
    sheet->setObjectName(QStringLiteral("note.reshapeSheet"));
    sheet->setAccessibleName(QStringLiteral("Reshape"));
    sheet->setWindowTitle(QStringLiteral("Reshape"));
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setMinimumSize(480, 420);
    sheet->resize(560, 560);
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(16);
    auto* header = new QHBoxLayout;
    header->addWidget(new KitLabel(QStringLiteral("Reshape"),
                                   OrluneFonts::serif(20, QFont::Medium, TextStyle::body),
                                   OrluneColors::textPrimary, sheet));
    header->addStretch(1);
    auto* done = new KitTextButton(
        QStringLiteral("Done"), OrluneFonts::caption(), OrluneColors::textPrimary,
        [this] { finish(); }, sheet);
    done->setMinimumHitTarget(44);
    done->setFocusRing(8);
    KitAccessibility::setIdentifier(done, QStringLiteral("reshape.done"));
    header->addWidget(done);
    column->addLayout(header);

    const std::weak_ptr<TransformPreviewModel> weak = preview_;
    ReshapePreview::Options options;
    options.scrollsText = true;
    options.onCancel = [this] { finish(); };
    options.onRetry = [weak] {
        if (const auto preview = weak.lock()) {
            preview->retry();
        }
    };
    if (const std::optional<OpenReshapeSettingsAction> settings =
            OpenReshapeSettingsAction::find(this)) {
        options.onOpenSettings = [weak, settings = *settings] {
            const OpenReshapeSettingsAction open = settings;
            if (const auto preview = weak.lock()) {
                preview->reset();
            }
            open();
        };
    }
    options.textActions = [this](const std::string& result, QWidget* host) -> QWidget* {
        const std::string source = preview_->source();
        auto* actions = new ReshapeNoteActions(
            result, editor_->bodyEquals(source),
            [this, result, source] { replace(result, source); },
            [this, result] { insertBelow(result); },
            [weakNotes = std::weak_ptr<NotesViewModel>(notes_), result] {
                return saveAsNote(weakNotes, result);
            },
            host);
        actions_ = actions;
        return actions;
    };
    previewView_ = new ReshapePreview(preview_->state(), std::move(options), sheet);
    column->addWidget(previewView_, 1);
    // Return is Done's.
    auto* returnKey = new QShortcut(QKeySequence(Qt::Key_Return), sheet);
    connect(returnKey, &QShortcut::activated, this, [this] { finish(); });
    sheet_ = sheet;
    PlatformLook::applyToWidget(sheet, KitEnvironment::appearance(this));
    sheet->open();
}

void NoteReshapeButton::closeSheet() {
    if (QDialog* sheet = sheet_.data()) {
        sheet_ = nullptr;
        previewView_ = nullptr;
        static_cast<ReshapeSheet*>(sheet)->disarm();
        sheet->hide();
        sheet->deleteLater();
    }
}

} // namespace orlune
