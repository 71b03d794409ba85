#pragma once

#include "Core/Async/Subscription.hpp"
#include "Core/Async/Task.hpp"
#include "Core/Records/Dictation.hpp"
#include "Core/Records/RecordedAudio.hpp"
#include "OrluneUI/Content/Audio/AudioPlayerView.hpp"
#include "Orlune_Vesk/Panes/History/Detail/DetailSheetDialog.hpp"
#include "Orlune_Vesk/Panes/History/Detail/DictationDetailContent.hpp"

#include <QPointer>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QScrollArea;

namespace orlune {

class CopyButton;
class DesktopAppModel;
class DetailDecisionButton;
class HistoryViewModel;
class KitCard;
class KitLabel;
class KitRadioGroup;
class ReshapeControl;
class ReshapeActionButton;
class SegmentedTrack;
class ShareMenu;
class TitleEditor;
class TransformPreviewModel;
class Transforming;

// One saved dictation in a sheet over the history: its title (editable), the transcript as
// polished text, spoken words or a word diff, the date and speech statistics, the recording's
// player, the choice between the polished text and the spoken words, and Copy, Share and
// Reshape. It owns no data: a rename or a decision is one history operation started on the
// sheet's executor and not awaited, and the sheet shows the dictation as the history holds it
// (looked up by id on every change, else the copy it was opened with). Only the transcript mode
// is its own.
//
// Window-modal; "Done", Return and Escape close it. Closing resets its reshape preview, so a
// reshape that finishes later shows and saves nothing; the presenter decides when to delete it
// (finished()). GUI thread.
class DictationDetailSheet final : public DetailSheetDialog {
    Q_OBJECT

public:
    // The recording's playable file; none when there is none.
    using AudioURL =
        std::function<std::optional<std::filesystem::path>(const std::optional<RecordedAudio>&)>;
    // A new reshape engine.
    using MakeTransformer = std::function<std::shared_ptr<Transforming>()>;
    // Saves a text as a new note; true when it was made.
    using SaveAsNote = std::function<Task<bool>(std::string)>;

    // What the history pane hands the sheet.
    struct Inputs {
        std::shared_ptr<HistoryViewModel> history;
        Dictation dictation;
        AudioURL audioURL;
        MakeTransformer makeTransformer;
        SaveAsNote saveAsNote;
    };

    // The root model's history, saved-audio resolver, reshape runner (over the workspace) and
    // the notes' save-as-note, for `dictation`.
    static Inputs inputsFrom(const std::shared_ptr<DesktopAppModel>& app, Dictation dictation);

    DictationDetailSheet(const std::shared_ptr<DesktopAppModel>& app, Dictation dictation,
                         QWidget* parent = nullptr);
    // Throws std::invalid_argument without a history.
    explicit DictationDetailSheet(Inputs inputs, QWidget* parent = nullptr);
    ~DictationDetailSheet() override;

    // The dictation as the history holds it now, else the one the sheet was opened with.
    const Dictation& liveDictation() const { return live_; }

    DictationDetailMode mode() const { return mode_; }
    // As the picker does.
    void setMode(DictationDetailMode mode);

    TitleEditor* titleEditor() const { return title_; }
    // Hidden without a rewrite.
    SegmentedTrack* modePicker() const { return picker_; }
    // The view of the current mode inside the transcript card.
    QWidget* transcriptView() const { return transcript_; }
    KitLabel* metaLabel() const { return meta_; }
    // Null while there is no playable recording.
    AudioPlayerView* audioPlayer() const { return player_; }
    // Hidden without a rewrite.
    QWidget* decisionRow() const { return decisions_; }
    DetailDecisionButton* keepPolishedButton() const { return keep_; }
    DetailDecisionButton* useMyWordsButton() const { return useMine_; }
    CopyButton* copyButton() const { return copy_; }
    ReshapeActionButton* shareButton() const { return share_; }
    ShareMenu* shareMenu() const { return shareMenu_; }
    ReshapeControl* reshapeControl() const { return reshape_; }
    const std::shared_ptr<TransformPreviewModel>& reshapePreview() const { return preview_; }

protected:
    void willDismiss() override;

private:
    void build();
    void refresh();
    void showTranscript();
    void showAudio();
    void showCopy();
    void orderTabs();
    void commitTitle(const std::string& title);
    void decide(bool keepPolished);

    Inputs inputs_;
    Dictation live_;
    DictationDetailMode mode_;
    std::shared_ptr<TransformPreviewModel> preview_;
    // What the transcript card shows, so an unchanged dictation keeps its view.
    struct Shown {
        DictationDetailMode mode;
        std::string rawText;
        std::optional<std::string> cleanedText;
        bool operator==(const Shown&) const = default;
    };
    std::optional<Shown> shown_;

    TitleEditor* title_ = nullptr;
    SegmentedTrack* picker_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    KitCard* card_ = nullptr;
    QWidget* transcript_ = nullptr;
    KitLabel* meta_ = nullptr;
    QWidget* audioSlot_ = nullptr;
    QPointer<AudioPlayerView> player_;
    QWidget* decisions_ = nullptr;
    DetailDecisionButton* keep_ = nullptr;
    DetailDecisionButton* useMine_ = nullptr;
    KitRadioGroup* decisionChoice_ = nullptr;
    QWidget* actions_ = nullptr;
    CopyButton* copy_ = nullptr;
    std::string copied_;
    ReshapeActionButton* share_ = nullptr;
    ShareMenu* shareMenu_ = nullptr;
    ReshapeControl* reshape_ = nullptr;
    Subscription dictationsObservation_;
};

} // namespace orlune
