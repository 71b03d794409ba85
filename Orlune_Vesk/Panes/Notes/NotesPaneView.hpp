#pragma once

// moc cannot parse the JSON library under the note record; it needs none of it.
#ifndef Q_MOC_RUN
#include "Core/Async/Subscription.hpp"
#include "Core/Records/Note.hpp"
#endif

#include "Orlune_Vesk/Panes/Notes/NoteDictationSheet.hpp"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLineEdit;
class QPlainTextEdit;
class QStackedWidget;
class QVBoxLayout;

namespace orlune {

class AudioFileStoring;
class AudioPlayerView;
class EmptyStateView;
class FoldersViewModel;
class NoteDictateButton;
class NoteDraftEditor;
class NoteReshapeButton;
class NoteRewriteReview;
class NoteShareActions;
class NotesListPane;
class NotesViewModel;
class OrluneBadge;
class QuickDictationController;
class ReshapeUndoNotice;
class Transforming;

// The notes pane: the notes list on the left and, on the right, the editor of the open note or
// "Select a note". The open note is edited through its own NoteDraftEditor, which saves 0.5 s
// after the last edit; the pane decides when an editor is made, flushed and dropped: a
// selection flushes the open one (reselecting the open note keeps it, so the next keystroke
// never saves an older copy), leaving the pane flushes it, and the open note leaving the list
// drops it unsaved. A dictation into the note runs in a sheet with a new controller each time;
// however the sheet goes, an unsaved take is cancelled. GUI thread.
class NotesPaneView final : public QWidget {
    Q_OBJECT

public:
    struct Inputs {
        std::shared_ptr<NotesViewModel> notes;
        std::shared_ptr<FoldersViewModel> folders;
        // A new controller for each dictation into a note (not started).
        std::function<std::shared_ptr<QuickDictationController>()> makeDictationController;
        // Where recordings live: a note's player, and the note's own file for a dictated take.
        std::shared_ptr<AudioFileStoring> audioStore;
        // The reshape engine of the Reshape button.
        std::function<std::shared_ptr<Transforming>()> makeTransformer;
    };

    static constexpr int kDebounceMilliseconds = 500;

    explicit NotesPaneView(Inputs inputs, QWidget* parent = nullptr);
    ~NotesPaneView() override;

    // A note chosen in the list or just made: flushes the open editor, then opens the note.
    void select(const Note& note);
    // The list's New: an editor for a blank note, stored with its first saved edit.
    void createNote();
    void startDictation();
    // The end of a dictation, however it ends: a saved take is added to the open note, any
    // other take is cancelled; the sheet closes.
    void finishDictation();

    const std::shared_ptr<NoteDraftEditor>& editor() const { return editor_; }
    const std::shared_ptr<QuickDictationController>& dictationController() const {
        return dictation_;
    }
    bool hasRewrite() const;

    // The parts, for the shell and tests; null while absent.
    NotesListPane* list() const { return list_; }
    EmptyStateView* emptyState() const { return empty_; }
    QLineEdit* titleField() const { return title_; }
    QPlainTextEdit* bodyEditor() const { return body_; }
    NoteReshapeButton* reshapeButton() const { return reshape_; }
    NoteDictateButton* dictateButton() const { return dictate_; }
    OrluneBadge* cleanedBadge() const { return badge_; }
    AudioPlayerView* audioPlayer() const { return player_; }
    ReshapeUndoNotice* undoNotice() const { return undoNotice_; }
    NoteRewriteReview* rewriteReview() const { return review_; }
    NoteShareActions* shareActions() const { return share_; }
    NoteDictationSheet* dictationSheet() const { return sheet_; }

protected:
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void openEditor(const Note& note);
    void closeEditor();
    void buildEditorView();
    void notesChanged();
    void editorChanged();
    void refreshAudio();
    void closeSheet();
    void applyEditorColors();

    Inputs inputs_;
    std::shared_ptr<NoteDraftEditor> editor_;
    std::shared_ptr<QuickDictationController> dictation_;
    // The open note was in the list when it was last read.
    bool openNoteListed_ = false;
    bool syncing_ = false;
    // The body field is handing its text to the editor.
    bool typing_ = false;

    NotesListPane* list_ = nullptr;
    QStackedWidget* detail_ = nullptr;
    QWidget* noSelection_ = nullptr;
    EmptyStateView* empty_ = nullptr;
    QWidget* editorView_ = nullptr;
    QVBoxLayout* editorColumn_ = nullptr;
    QLineEdit* title_ = nullptr;
    QPlainTextEdit* body_ = nullptr;
    NoteReshapeButton* reshape_ = nullptr;
    NoteDictateButton* dictate_ = nullptr;
    OrluneBadge* badge_ = nullptr;
    AudioPlayerView* player_ = nullptr;
    std::optional<RecordedAudio> playerAudio_;
    ReshapeUndoNotice* undoNotice_ = nullptr;
    NoteRewriteReview* review_ = nullptr;
    NoteShareActions* share_ = nullptr;
    QPointer<NoteDictationSheet> sheet_;
    std::vector<Subscription> observations_;
    std::vector<Subscription> editorObservations_;
    Subscription dictationObservation_;
};

} // namespace orlune
