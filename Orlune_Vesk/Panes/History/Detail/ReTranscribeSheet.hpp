#pragma once

#include "Core/Async/Subscription.hpp"
#include "Core/Records/Dictation.hpp"
#include "Orlune_Vesk/Panes/History/Detail/DetailSheetDialog.hpp"

#include <memory>
#include <vector>

class QComboBox;
class QScrollArea;

namespace orlune {

class DesktopAppModel;
class KitCard;
class OrluneButton;
class OrluneFeedbackBanner;
class ReTranscribeModel;
class SectionLabel;
class TranscriptCard;

// Runs a saved dictation again: the saved dictation at the top ("Original"), the transcript
// source and the style to re-run with, "Re-transcribe", and the new result under them to read
// and copy. The work is the model's; the sheet shows its state, starts a run and cancels it when
// the sheet goes, so a run still going when it closes publishes nothing. Nothing here changes
// the stored dictation. Only the model's error text is shown, in the "Re-transcription failed"
// banner.
//
// Window-modal; "Close", Return and Escape close it; the presenter decides when to delete it
// (finished()). GUI thread.
class ReTranscribeSheet final : public DetailSheetDialog {
    Q_OBJECT

public:
    static constexpr const char* kFailureTitle = "Re-transcription failed";

    // A new model for one opening: the root model's engines, its style model's presets and
    // active style, the dictionary's terms and the saved-audio resolver; polishing runs on the
    // workspace's workers. The model keeps `app` alive.
    static std::shared_ptr<ReTranscribeModel> makeModel(const std::shared_ptr<DesktopAppModel>& app,
                                                        Dictation dictation);

    ReTranscribeSheet(const std::shared_ptr<DesktopAppModel>& app, Dictation dictation,
                      QWidget* parent = nullptr);
    // Throws std::invalid_argument without a model.
    explicit ReTranscribeSheet(std::shared_ptr<ReTranscribeModel> model, QWidget* parent = nullptr);
    ~ReTranscribeSheet() override;

    const std::shared_ptr<ReTranscribeModel>& model() const { return model_; }

    TranscriptCard* originalCard() const { return original_; }
    // Null while there is no error text.
    OrluneFeedbackBanner* errorBanner() const { return banner_; }
    QComboBox* sourcePicker() const { return source_; }
    QComboBox* stylePicker() const { return style_; }
    OrluneButton* runButton() const { return run_; }
    // Null while there is no result.
    SectionLabel* resultLabel() const { return resultLabel_; }
    TranscriptCard* resultCard() const { return resultCard_; }

protected:
    void willDismiss() override;
    void hideEvent(QHideEvent* event) override;

private:
    void build();
    void showRunning();
    void showError();
    void showResult();
    void showChoices();

    std::shared_ptr<ReTranscribeModel> model_;
    QWidget* sections_ = nullptr;
    TranscriptCard* original_ = nullptr;
    QWidget* errorSlot_ = nullptr;
    OrluneFeedbackBanner* banner_ = nullptr;
    KitCard* choices_ = nullptr;
    QComboBox* source_ = nullptr;
    QComboBox* style_ = nullptr;
    OrluneButton* run_ = nullptr;
    QWidget* resultSlot_ = nullptr;
    SectionLabel* resultLabel_ = nullptr;
    TranscriptCard* resultCard_ = nullptr;
    std::vector<Subscription> observations_;
};

} // namespace orlune
