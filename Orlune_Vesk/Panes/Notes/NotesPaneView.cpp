#include "Orlune_Vesk/Panes/Notes/NotesPaneView.hpp"

#include "Core/Base/Duration.hpp"
#include "Core/Services/AudioFileStoring.hpp"
#include "OrluneFeatures/Library/NoteDraftEditor.hpp"
#include "OrluneFeatures/Library/NotesViewModel.hpp"
#include "OrluneFeatures/QuickDictation/QuickDictationController.hpp"
#include "OrluneUI/Content/Audio/AudioPlayerView.hpp"
#include "OrluneUI/Content/Reshape/ReshapeUndoNotice.hpp"
#include "OrluneUI/Kit/EmptyStateView.hpp"
#include "OrluneUI/Kit/FocusRing.hpp"
#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/OrluneBadge.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/OrluneRadius.hpp"
#include "OrluneUI/Kit/PlatformLook.hpp"
#include "Orlune_Vesk/Panes/Notes/NoteDictationSheet.hpp"
#include "Orlune_Vesk/Panes/Notes/NoteEditorChrome.hpp"
#include "Orlune_Vesk/Panes/Notes/NoteReshapeButton.hpp"
#include "Orlune_Vesk/Panes/Notes/NoteTakeRecording.hpp"
#include "Orlune_Vesk/Panes/Notes/NotesListPane.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace orlune {
namespace {

Executor& executorOf(const QWidget* widget) {
    Executor* executor = KitEnvironment::executor(widget);
    return executor != nullptr ? *executor : Executor::main();
}

bool listed(const std::vector<Note>& notes, const Uuid& id) {
    return std::any_of(notes.begin(), notes.end(), [&](const Note& n) { return n.id == id; });
}

double seconds(const RecordedAudio& audio) {
    return audio.duration.toSeconds();
}

// The thin line between the list and the detail.
class PaneDivider final : public QWidget {
public:
    explicit PaneDivider(QWidget* parent)
        : QWidget(parent) {
        setFixedWidth(1);
        KitAccessibility::setHidden(this, true);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(),
                         OrluneColors::textTertiary.resolve(KitEnvironment::appearance(this), 0.2));
    }
};

} // namespace

NotesPaneView::NotesPaneView(Inputs inputs, QWidget* parent)
    : QWidget(parent)
    , inputs_(std::move(inputs)) {
    setObjectName(QStringLiteral("notes.pane"));
    setAccessibleName(QStringLiteral("Notes"));
    setAutoFillBackground(false);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    list_ = new NotesListPane(
        inputs_.notes, inputs_.folders, std::nullopt,
        {.onSelect = [this](const Note& note) { select(note); }, .onNew = [this] { createNote(); }},
        this);
    list_->setMinimumWidth(240);
    list_->setMaximumWidth(320);
    list_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    row->addWidget(list_, 0);
    row->addWidget(new PaneDivider(this));

    detail_ = new QStackedWidget(this);
    row->addWidget(detail_, 1);
    // The empty state at its own height, in the middle of the column.
    noSelection_ = new QWidget(detail_);
    auto* centred = new QVBoxLayout(noSelection_);
    empty_ = new EmptyStateView("note.text", QStringLiteral("Select a note"),
                                QStringLiteral("Choose a note from the list, or create a new one."),
                                std::nullopt, {}, noSelection_);
    KitAccessibility::setIdentifier(empty_, QStringLiteral("notes.noSelection"));
    centred->addWidget(empty_, 0, Qt::AlignVCenter);
    detail_->addWidget(noSelection_);

    observations_.push_back(
        inputs_.notes->observe(NotesViewModel::Property::notes, [this] { notesChanged(); }));
}

NotesPaneView::~NotesPaneView() {
    observations_.clear();
    // The pane goes with an unsaved take: nothing may keep the microphone.
    closeSheet();
    if (dictation_) {
        dictationObservation_.cancel();
        dictation_->cancel();
        dictation_.reset();
    }
    if (editor_) {
        editor_->flush();
    }
    editorObservations_.clear();
}

void NotesPaneView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), OrluneColors::background.resolve(KitEnvironment::appearance(this)));
}

void NotesPaneView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (editor_) {
        editor_->flush();
    }
}

void NotesPaneView::select(const Note& note) {
    if (editor_ && editor_->note().id == note.id) {
        // The list's copy can predate the edit being flushed now: the open editor holds it.
        editor_->flush();
        return;
    }
    if (editor_) {
        editor_->flush();
    }
    openEditor(note);
}

void NotesPaneView::createNote() {
    select(inputs_.notes->newNote(""));
    // New puts the writer into the new note, not back where the command came from.
    if (title_ != nullptr) {
        title_->setFocus(Qt::OtherFocusReason);
    }
}

void NotesPaneView::openEditor(const Note& note) {
    closeEditor();
    editor_ = std::make_shared<NoteDraftEditor>(
        note, inputs_.notes, Duration::milliseconds(kDebounceMilliseconds), executorOf(this));
    openNoteListed_ = listed(inputs_.notes->notes(), note.id);
    buildEditorView();
    editorObservations_.push_back(
        editor_->observe(NoteDraftEditor::Property::note, [this] { editorChanged(); }));
    editorObservations_.push_back(
        editor_->observe(NoteDraftEditor::Property::replacement, [this] { editorChanged(); }));
    editorChanged();
    list_->setSelectedNoteID(note.id);
    detail_->setCurrentWidget(editorView_);
}

void NotesPaneView::closeEditor() {
    editorObservations_.clear();
    editor_.reset();
    list_->setSelectedNoteID(std::nullopt);
    detail_->setCurrentWidget(noSelection_);
    if (editorView_ != nullptr) {
        detail_->removeWidget(editorView_);
        editorView_->deleteLater();
        editorView_ = nullptr;
    }
    title_ = nullptr;
    body_ = nullptr;
    reshape_ = nullptr;
    dictate_ = nullptr;
    badge_ = nullptr;
    player_ = nullptr;
    playerAudio_.reset();
    undoNotice_ = nullptr;
    review_ = nullptr;
    share_ = nullptr;
}

void NotesPaneView::buildEditorView() {
    editorView_ = new QWidget(detail_);
    editorView_->setObjectName(QStringLiteral("note.editor"));
    editorColumn_ = new QVBoxLayout(editorView_);
    editorColumn_->setContentsMargins(28, 28, 28, 28);
    editorColumn_->setSpacing(16);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    title_ = new QLineEdit(editorView_);
    title_->setObjectName(QStringLiteral("note.title"));
    title_->setAccessibleName(QStringLiteral("Title"));
    title_->setPlaceholderText(QStringLiteral("Title"));
    title_->setFrame(false);
    title_->setFont(OrluneFonts::serif(24, QFont::Medium, TextStyle::body));
    new FocusRing(title_, OrluneRadius::sm);
    title_->setText(QString::fromStdString(editor_->title()));
    connect(title_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (editor_ && !syncing_) {
            editor_->setTitle(text.toStdString());
        }
    });
    header->addWidget(title_, 1);
    header->addSpacing(12);
    reshape_ = new NoteReshapeButton(editor_, inputs_.notes,
                                     inputs_.makeTransformer ? inputs_.makeTransformer() : nullptr,
                                     editorView_);
    header->addWidget(reshape_, 0, Qt::AlignVCenter);
    dictate_ = new NoteDictateButton([this] { startDictation(); }, editorView_);
    header->addWidget(dictate_, 0, Qt::AlignVCenter);
    editorColumn_->addLayout(header);

    badge_ = OrluneBadge::cleaned(editorView_);
    editorColumn_->addWidget(badge_, 0, Qt::AlignLeft);

    undoNotice_ = new ReshapeUndoNotice(
        QStringLiteral("Replaced with your reshape."),
        [this] {
            if (editor_) {
                editor_->undoReplacement();
            }
        },
        editorView_);
    editorColumn_->addWidget(undoNotice_);

    body_ = new QPlainTextEdit(editorView_);
    body_->setObjectName(QStringLiteral("note.body"));
    body_->setAccessibleName(QStringLiteral("Note"));
    body_->setFrameShape(QFrame::NoFrame);
    body_->setFont(OrluneFonts::sans(15, QFont::Normal, TextStyle::body));
    body_->setTabChangesFocus(true);
    new FocusRing(body_, OrluneRadius::sm);
    body_->viewport()->setAutoFillBackground(false);
    body_->setPlainText(QString::fromStdString(editor_->body()));
    connect(body_, &QPlainTextEdit::textChanged, this, [this] {
        if (editor_ && !syncing_) {
            // The field already shows what it hands the editor: no need to read it back.
            typing_ = true;
            editor_->setBody(body_->toPlainText().toStdString());
            typing_ = false;
        }
    });
    editorColumn_->addWidget(body_, 1);

    review_ = new NoteRewriteReview(
        editor_->note().rawBody.value_or(""), editor_->body(),
        [this] {
            if (editor_ && editor_->note().rawBody) {
                editor_->setBody(*editor_->note().rawBody);
            }
        },
        editorView_);
    editorColumn_->addWidget(review_);
    share_ = new NoteShareActions(editor_->note().plainText(), editorView_);
    editorColumn_->addWidget(share_);
    detail_->addWidget(editorView_);
    applyEditorColors();
    // From the title the writer goes on to the body; the header's buttons come after it.
    setTabOrder(title_, body_);
    setTabOrder(body_, reshape_);
    setTabOrder(reshape_, dictate_);
}

void NotesPaneView::applyEditorColors() {
    const Appearance appearance = KitEnvironment::appearance(this);
    for (QWidget* field : {static_cast<QWidget*>(title_), static_cast<QWidget*>(body_)}) {
        if (field == nullptr) {
            continue;
        }
        // The fields stand on the pane's canvas, in its text colours.
        QPalette palette = field->palette();
        palette.setColor(QPalette::Text, OrluneColors::textPrimary.resolve(appearance));
        palette.setColor(QPalette::PlaceholderText, OrluneColors::textTertiary.resolve(appearance));
        palette.setColor(QPalette::Base, Qt::transparent);
        palette.setColor(QPalette::Highlight, OrluneColors::surfaceMuted.resolve(appearance));
        palette.setColor(QPalette::HighlightedText, OrluneColors::textPrimary.resolve(appearance));
        field->setPalette(palette);
    }
}

bool NotesPaneView::event(QEvent* event) {
    if (event->type() == KitEnvironment::changedEventType()) {
        applyEditorColors();
    }
    return QWidget::event(event);
}

bool NotesPaneView::hasRewrite() const {
    return editor_ && editor_->note().rawBody && *editor_->note().rawBody != editor_->body();
}

void NotesPaneView::editorChanged() {
    if (!editor_ || editorView_ == nullptr) {
        return;
    }
    const Note& note = editor_->note();
    syncing_ = true;
    if (title_->text().toStdString() != note.title) {
        title_->setText(QString::fromStdString(note.title));
    }
    if (!typing_ && body_->toPlainText().toStdString() != note.body) {
        // A change made by the editor itself (a take, a reshape, an undo): the caret goes to
        // the end, where appended text lands.
        body_->setPlainText(QString::fromStdString(note.body));
        body_->moveCursor(QTextCursor::End);
    }
    syncing_ = false;
    const bool rewrite = hasRewrite();
    badge_->setVisible(rewrite);
    review_->setVisible(rewrite);
    if (rewrite) {
        review_->setTexts(*note.rawBody, note.body);
    }
    undoNotice_->setVisible(editor_->canUndoReplacement());
    share_->setText(note.plainText());
    reshape_->setText(note.body);
    refreshAudio();
}

void NotesPaneView::refreshAudio() {
    const std::optional<RecordedAudio>& audio = editor_->note().audio;
    const bool playable = audio && inputs_.audioStore && inputs_.audioStore->fileExists(*audio);
    if (!playable) {
        if (player_ != nullptr) {
            delete player_;
            player_ = nullptr;
        }
        playerAudio_.reset();
        return;
    }
    if (player_ != nullptr && playerAudio_ == audio) {
        return;
    }
    // A different recording gets a player of its own.
    delete player_;
    player_ =
        new AudioPlayerView(inputs_.audioStore->url(audio->filename), seconds(*audio), editorView_);
    playerAudio_ = audio;
    editorColumn_->insertWidget(editorColumn_->indexOf(undoNotice_), player_);
}

void NotesPaneView::notesChanged() {
    if (!editor_) {
        return;
    }
    const bool listedNow = listed(inputs_.notes->notes(), editor_->note().id);
    if (openNoteListed_ && !listedNow) {
        // The open note is gone (deleted, or saved blank): nothing may write it back.
        editor_->cancelPending();
        closeEditor();
        return;
    }
    openNoteListed_ = listedNow;
}

void NotesPaneView::startDictation() {
    if (dictation_ || !inputs_.makeDictationController) {
        return;
    }
    dictation_ = inputs_.makeDictationController();
    if (!dictation_) {
        return;
    }
    dictationObservation_ =
        dictation_->observe(QuickDictationController::Property::lastDictation, [this] {
            if (dictation_ && dictation_->lastDictation()) {
                finishDictation();
            }
        });
    sheet_ = new NoteDictationSheet(
        dictation_, [this] { finishDictation(); }, this);
    sheet_->open();
    dictation_->toggle();
}

void NotesPaneView::finishDictation() {
    const std::shared_ptr<QuickDictationController> controller = std::move(dictation_);
    dictation_.reset();
    dictationObservation_.cancel();
    if (!controller) {
        closeSheet();
        return;
    }
    const std::optional<Dictation>& saved = controller->lastDictation();
    if (saved && editor_) {
        std::optional<RecordedAudio> recording;
        if (saved->audio && inputs_.audioStore) {
            recording = NoteTakeRecording::ownCopy(*inputs_.audioStore, *saved->audio);
        }
        editor_->appendDictation(saved->text(), std::move(recording), saved->rawText);
        // The sheet goes first, so the focus it hands back does not overrule the body's.
        closeSheet();
        if (body_ != nullptr) {
            body_->activateWindow();
            body_->setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    if (!saved) {
        // Closed before a dictation was saved: the take ends here.
        controller->cancel();
    }
    closeSheet();
}

void NotesPaneView::closeSheet() {
    if (NoteDictationSheet* sheet = sheet_.data()) {
        sheet_ = nullptr;
        sheet->disarm();
        sheet->hide();
        sheet->deleteLater();
    }
}

} // namespace orlune
