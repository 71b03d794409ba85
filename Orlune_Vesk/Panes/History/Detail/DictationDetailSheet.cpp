#include "Orlune_Vesk/Panes/History/Detail/DictationDetailSheet.hpp"

#include "Core/Async/Handle.hpp"
#include "Core/Base/Date.hpp"
#include "OrluneFeatures/Library/HistoryViewModel.hpp"
#include "OrluneFeatures/Library/NotesViewModel.hpp"
#include "OrluneFeatures/Reshape/ReshapeEngines.hpp"
#include "OrluneFeatures/Reshape/TransformPreviewModel.hpp"
#include "OrluneUI/Content/Audio/AudioPlayerView.hpp"
#include "OrluneUI/Content/Reshape/ReshapeActionButton.hpp"
#include "OrluneUI/Content/Reshape/ReshapeMenu.hpp"
#include "OrluneUI/Content/Reshape/ReshapeTextActions.hpp"
#include "OrluneUI/Content/Transcript/DiffText.hpp"
#include "OrluneUI/Content/Transcript/FormattedTranscriptText.hpp"
#include "OrluneUI/Content/Transcript/TitleEditor.hpp"
#include "OrluneUI/Kit/CopyButton.hpp"
#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitButton.hpp"
#include "OrluneUI/Kit/KitCard.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "OrluneUI/Kit/KitRadioGroup.hpp"
#include "OrluneUI/Kit/KitTextButton.hpp"
#include "OrluneUI/Kit/OrluneClipboard.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/SegmentedTrack.hpp"
#include "OrluneUI/Kit/ShareMenu.hpp"
#include "Orlune_Vesk/App/DesktopAppModel.hpp"
#include "Orlune_Vesk/Panes/Common/ReshapeControl.hpp"
#include "Orlune_Vesk/Panes/History/Detail/DetailDecisionButton.hpp"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <stdexcept>

namespace orlune {

namespace {

constexpr int kCardPadding = 22;
constexpr double kCardRadius = 24;
constexpr int kRowSpacing = 12;

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

Executor& executorOf(const QWidget* widget) {
    Executor* executor = KitEnvironment::executor(widget);
    return executor != nullptr ? *executor : Executor::main();
}

// A reshape action's look drawn inside another control: it takes no clicks and no focus, and
// the control reads its name.
ReshapeActionButton* drawnLabel(ReshapeActionLabel label, QWidget* parent) {
    auto* shown = new ReshapeActionButton(std::move(label), {false}, nullptr, parent);
    shown->setAttribute(Qt::WA_TransparentForMouseEvents);
    shown->setFocusPolicy(Qt::NoFocus);
    KitAccessibility::setHidden(shown, true);
    return shown;
}

} // namespace

DictationDetailSheet::Inputs
DictationDetailSheet::inputsFrom(const std::shared_ptr<DesktopAppModel>& app, Dictation dictation) {
    if (!app) {
        throw std::invalid_argument("The detail sheet needs the application model");
    }
    const std::weak_ptr<DesktopAppModel> weakApp = app;
    const std::weak_ptr<OrluneWorkspace> workspace = app->workspace();
    const std::weak_ptr<NotesViewModel> notes = app->notes();
    Inputs inputs;
    inputs.history = app->history();
    inputs.dictation = std::move(dictation);
    inputs.audioURL =
        [weakApp](
            const std::optional<RecordedAudio>& audio) -> std::optional<std::filesystem::path> {
        const auto owner = weakApp.lock();
        return owner ? owner->audioURL(audio) : std::nullopt;
    };
    inputs.makeTransformer = [workspace]() -> std::shared_ptr<Transforming> {
        const auto owner = workspace.lock();
        return owner ? makeTransformRunner(owner, owner->mainExecutor()) : nullptr;
    };
    inputs.saveAsNote = [notes](std::string text) -> Task<bool> {
        if (const auto model = notes.lock()) {
            return model->saveAsNote(std::move(text));
        }
        return []() -> Task<bool> { co_return false; }();
    };
    return inputs;
}

DictationDetailSheet::DictationDetailSheet(const std::shared_ptr<DesktopAppModel>& app,
                                           Dictation dictation, QWidget* parent)
    : DictationDetailSheet(inputsFrom(app, std::move(dictation)), parent) {}

DictationDetailSheet::DictationDetailSheet(Inputs inputs, QWidget* parent)
    : DetailSheetDialog(
          Frame{
              .title = QStringLiteral("Dictation"),
              .buttonTitle = QStringLiteral("Done"),
              .identifier = QStringLiteral("detail.sheet"),
              .buttonIdentifier = QStringLiteral("detail.done"),
              .minimum = QSize(480, 420),
              .ideal = QSize(560, 560),
              .spacing = 16,
          },
          parent)
    , inputs_(std::move(inputs))
    , live_(inputs_.dictation)
    , mode_(DictationDetailContent::initialMode(inputs_.dictation)) {
    if (!inputs_.history) {
        throw std::invalid_argument("The detail sheet needs the history");
    }
    std::shared_ptr<Transforming> transformer =
        inputs_.makeTransformer ? inputs_.makeTransformer() : nullptr;
    preview_ = std::make_shared<TransformPreviewModel>(
        std::move(transformer), TransformPreviewModel::noKeepAlive(), executorOf(this));
    build();
    dictationsObservation_ =
        inputs_.history->observe(HistoryViewModel::Property::dictations, [this] { refresh(); });
    refresh();
}

DictationDetailSheet::~DictationDetailSheet() {
    dictationsObservation_.cancel();
    preview_->reset();
}

void DictationDetailSheet::build() {
    QVBoxLayout* rows = column();

    title_ = new TitleEditor(
        DictationDetailContent::title(live_), DictationDetailContent::titlePlaceholder(live_),
        [this](const std::string& title) { commitTitle(title); }, this);
    KitAccessibility::setIdentifier(title_, QStringLiteral("detail.title"));
    rows->addWidget(title_);
    // The sheet opens in its title, as a sheet's first field takes the keyboard.
    setInitialFocus(title_);

    std::vector<SegmentedTrack::Segment> segments;
    for (const DictationDetailMode mode : kAllDictationDetailModes) {
        segments.push_back({qs(rawValue(mode)), std::nullopt, {}});
    }
    const auto index = [](DictationDetailMode mode) {
        return static_cast<std::size_t>(
            std::find(kAllDictationDetailModes.begin(), kAllDictationDetailModes.end(), mode) -
            kAllDictationDetailModes.begin());
    };
    picker_ = new SegmentedTrack(
        std::move(segments), index(mode_), SegmentedTrack::Feel::pressable,
        [this](std::size_t chosen) { setMode(kAllDictationDetailModes[chosen]); }, this);
    KitAccessibility::setIdentifier(picker_, QStringLiteral("detail.mode"));
    for (std::size_t i = 0; i < kAllDictationDetailModes.size(); ++i) {
        KitAccessibility::setIdentifier(picker_->segments()[i],
                                        QStringLiteral("detail.mode.") +
                                            qs(rawValue(kAllDictationDetailModes[i])).toLower());
    }
    KitAccessibility::setLabel(picker_, QStringLiteral("View"));
    rows->addWidget(picker_);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("detail.transcriptScroll"));
    scroll_->setAccessibleName(QStringLiteral("Transcript"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->viewport()->setAutoFillBackground(false);
    auto* holder = new QWidget(scroll_);
    holder->setAutoFillBackground(false);
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    card_ = new KitCard({.fill = OrluneColors::surface, .radius = kCardRadius}, holder);
    KitAccessibility::setIdentifier(card_, QStringLiteral("detail.transcript"));
    auto* cardLayout = new QVBoxLayout(card_);
    cardLayout->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
    holderLayout->addWidget(card_);
    holderLayout->addStretch(1);
    scroll_->setWidget(holder);
    rows->addWidget(scroll_, 1);

    meta_ = new KitLabel(QString(), OrluneFonts::caption(), OrluneColors::textTertiary, this);
    KitAccessibility::setIdentifier(meta_, QStringLiteral("detail.meta"));
    rows->addWidget(meta_);

    audioSlot_ = new QWidget(this);
    auto* audioLayout = new QVBoxLayout(audioSlot_);
    audioLayout->setContentsMargins(0, 0, 0, 0);
    rows->addWidget(audioSlot_);

    decisions_ = new QWidget(this);
    KitAccessibility::setRole(decisions_, QAccessible::Grouping);
    KitAccessibility::setLabel(decisions_, QStringLiteral("Version to keep"));
    auto* decisionLayout = new QHBoxLayout(decisions_);
    decisionLayout->setContentsMargins(0, 0, 0, 0);
    decisionLayout->setSpacing(kRowSpacing);
    keep_ = new DetailDecisionButton(
        QStringLiteral("Keep polished"), "sparkles", true, [this] { decide(true); }, decisions_);
    KitAccessibility::setIdentifier(keep_, QStringLiteral("detail.keepPolished"));
    useMine_ = new DetailDecisionButton(
        QStringLiteral("Use my words"), "arrow.uturn.backward", false, [this] { decide(false); },
        decisions_);
    KitAccessibility::setIdentifier(useMine_, QStringLiteral("detail.useMyWords"));
    decisionLayout->addWidget(keep_, 1);
    decisionLayout->addWidget(useMine_, 1);
    // One of the two versions is kept: a radio group, as the view picker above.
    decisionChoice_ = new KitRadioGroup(decisions_);
    decisionChoice_->setMembers({keep_, useMine_});
    rows->addWidget(decisions_);

    actions_ = new QWidget(this);
    auto* actionLayout = new QHBoxLayout(actions_);
    actionLayout->setContentsMargins(0, 0, 0, 0);
    actionLayout->setSpacing(kRowSpacing);
    // The copy button is made for its text (showCopy); it goes first.
    share_ = new ReshapeActionButton({QStringLiteral("Share"), "square.and.arrow.up"}, {false},
                                     nullptr, actions_);
    share_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    KitAccessibility::setIdentifier(share_, QStringLiteral("detail.share"));
    shareMenu_ = new ShareMenu(ShareContent::ofText(live_.text()), share_);
    share_->setAction([this] { shareMenu_->popUpBelow(share_); });
    actionLayout->addWidget(share_);

    const std::weak_ptr<TransformPreviewModel> weakPreview = preview_;
    SaveAsNote save = inputs_.saveAsNote;
    reshape_ = new ReshapeControl(
        preview_, live_.text(),
        [](QWidget* host) -> QWidget* {
            return drawnLabel({QStringLiteral("Reshape"), "wand.and.sparkles"}, host);
        },
        [save](const std::string& result, const std::string&, std::function<void()>,
               QWidget* host) -> QWidget* {
            ReshapeTextActions::SaveAsNote onSave;
            if (save) {
                onSave = [save, result] { return save(result); };
            }
            return new ReshapeTextActions(result, std::move(onSave), {}, host);
        },
        actions_);
    KitAccessibility::setIdentifier(reshape_->menu(), QStringLiteral("detail.reshape"));
    KitAccessibility::setLabel(reshape_->menu(), QStringLiteral("Reshape"));
    actionLayout->addWidget(reshape_);
    actionLayout->addStretch(1);
    rows->addWidget(actions_);
}

void DictationDetailSheet::setMode(DictationDetailMode mode) {
    if (mode == mode_) {
        return;
    }
    mode_ = mode;
    const auto at =
        std::find(kAllDictationDetailModes.begin(), kAllDictationDetailModes.end(), mode);
    picker_->setSelected(static_cast<std::size_t>(at - kAllDictationDetailModes.begin()), true);
    showTranscript();
}

void DictationDetailSheet::refresh() {
    const std::vector<Dictation>& all = inputs_.history->dictations();
    const auto found = std::find_if(all.begin(), all.end(), [this](const Dictation& d) {
        return d.id == inputs_.dictation.id;
    });
    // Gone from the history: the sheet keeps showing the copy it was opened with.
    live_ = found != all.end() ? *found : inputs_.dictation;

    title_->setTitle(DictationDetailContent::title(live_));
    const QString placeholder = qs(DictationDetailContent::titlePlaceholder(live_));
    if (title_->placeholderText() != placeholder) {
        title_->setPlaceholderText(placeholder);
        title_->setAccessibleDescription(placeholder);
    }
    const bool rewrite = DictationDetailContent::hasRewrite(live_);
    picker_->setVisible(rewrite);
    decisions_->setVisible(rewrite);
    const bool spoken = DictationDetailContent::usesSpokenWords(live_);
    keep_->setSelected(!spoken);
    useMine_->setSelected(spoken);
    decisionChoice_->setChecked(spoken ? useMine_ : keep_);
    meta_->setText(qs(DictationDetailContent::metaLine(live_, Date::now())));
    showTranscript();
    showAudio();
    showCopy();
    shareMenu_->setContent(ShareContent::ofText(live_.text()));
    reshape_->setText(live_.text());
    orderTabs();
}

void DictationDetailSheet::orderTabs() {
    // Top to bottom, as the rows read; parts made later (the player, Copy) would otherwise come
    // last.
    std::vector<QWidget*> chain{title_};
    for (KitButton* segment : picker_->segments()) {
        chain.push_back(segment);
    }
    if (player_) {
        chain.push_back(player_->playPauseButton());
        chain.push_back(player_->scrubber());
    }
    const std::vector<QWidget*> rest{keep_,  useMine_,         copy_,
                                     share_, reshape_->menu(), headerButton()};
    chain.insert(chain.end(), rest.begin(), rest.end());
    for (std::size_t i = 1; i < chain.size(); ++i) {
        setTabOrder(chain[i - 1], chain[i]);
    }
}

void DictationDetailSheet::showTranscript() {
    const Shown next{mode_, live_.rawText, live_.cleanedText};
    if (shown_ == next && transcript_ != nullptr) {
        return;
    }
    shown_ = next;
    delete transcript_;
    switch (mode_) {
    case DictationDetailMode::polished:
        transcript_ =
            new FormattedTranscriptText(DictationDetailContent::polishedText(live_),
                                        OrluneFonts::serifBody(), OrluneColors::textPrimary, card_);
        break;
    case DictationDetailMode::spoken: {
        auto* label = new KitLabel(qs(live_.rawText), OrluneFonts::serifBody(),
                                   OrluneColors::textPrimary, card_);
        transcript_ = label;
        break;
    }
    case DictationDetailMode::diff:
        transcript_ =
            new DiffText(live_.rawText, DictationDetailContent::polishedText(live_), card_);
        break;
    }
    transcript_->setObjectName(QStringLiteral("detail.transcript.") +
                               qs(rawValue(mode_)).toLower());
    card_->layout()->addWidget(transcript_);
    transcript_->show();
}

void DictationDetailSheet::showAudio() {
    const std::optional<std::filesystem::path> url =
        inputs_.audioURL ? inputs_.audioURL(live_.audio) : std::nullopt;
    if (!url) {
        // No recording, or one that cannot be found: no player.
        delete player_.data();
        audioSlot_->setVisible(false);
        return;
    }
    const double duration = live_.audio ? live_.audio->durationSeconds() : 0;
    if (player_) {
        player_->setSource(*url, duration);
    } else {
        player_ = new AudioPlayerView(*url, duration, audioSlot_);
        KitAccessibility::setIdentifier(player_, QStringLiteral("detail.audio"));
        audioSlot_->layout()->addWidget(player_);
    }
    audioSlot_->setVisible(true);
}

void DictationDetailSheet::showCopy() {
    if (copy_ != nullptr && copied_ == live_.text()) {
        return;
    }
    copied_ = live_.text();
    const bool hadFocus = copy_ != nullptr && copy_->hasFocus();
    delete copy_;
    copy_ = new CopyButton(copied_, nullptr,
                           drawnLabel({QStringLiteral("Copy"), "doc.on.doc"}, nullptr), actions_,
                           ShareServices::of(this).clipboard);
    copy_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    KitAccessibility::setIdentifier(copy_, QStringLiteral("detail.copy"));
    KitAccessibility::setLabel(copy_, QStringLiteral("Copy"));
    static_cast<QHBoxLayout*>(actions_->layout())->insertWidget(0, copy_);
    copy_->show();
    if (hadFocus) {
        copy_->setFocus(Qt::OtherFocusReason);
    }
}

void DictationDetailSheet::commitTitle(const std::string& title) {
    const std::shared_ptr<HistoryViewModel> history = inputs_.history;
    spawn(executorOf(this), history->rename(title, live_));
}

void DictationDetailSheet::decide(bool keepPolished) {
    const std::shared_ptr<HistoryViewModel> history = inputs_.history;
    if (keepPolished) {
        spawn(executorOf(this), history->acceptRewrite(live_));
    } else {
        spawn(executorOf(this), history->revertRewrite(live_));
    }
}

void DictationDetailSheet::willDismiss() {
    // A reshape still running would have nowhere to show: it stops, and its end is dropped.
    preview_->reset();
}

} // namespace orlune
