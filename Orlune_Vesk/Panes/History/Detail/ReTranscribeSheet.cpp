#include "Orlune_Vesk/Panes/History/Detail/ReTranscribeSheet.hpp"

#include "Core/Base/Date.hpp"
#include "Core/Formatting/OrluneDateFormat.hpp"
#include "OrluneFeatures/ReTranscribe/ReTranscribeModel.hpp"
#include "OrluneUI/Content/Transcript/SectionLabel.hpp"
#include "OrluneUI/Content/Transcript/TranscriptCard.hpp"
#include "OrluneUI/Kit/FocusRing.hpp"
#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitCard.hpp"
#include "OrluneUI/Kit/KitFieldLabel.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "OrluneUI/Kit/KitShadow.hpp"
#include "OrluneUI/Kit/OrluneButton.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFeedbackBanner.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/OrluneShadow.hpp"
#include "Orlune_Vesk/App/DesktopAppModel.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>
#include <stdexcept>

namespace orlune {

namespace {

using Property = ReTranscribeModel::Property;

constexpr int kSectionSpacing = 22;
constexpr int kCardPadding = 22;
constexpr double kCardRadius = 24;
// The cards' shadows show this far below them (their offset and the blur); the sections keep
// room for it.
constexpr int kShadowRoom = 20;

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// One row of the re-run card: its title, a flexible space and the picker.
QWidget* choiceRow(const QString& title, QComboBox* picker, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
    picker->setParent(row);
    picker->setAccessibleName(title);
    picker->setFont(OrluneFonts::sans(15, QFont::Medium, TextStyle::body));
    picker->setMinimumHeight(36);
    new FocusRing(picker, 8);
    // The title labels the picker for assistive technology (its name is its entry).
    auto* label = new KitFieldLabel(title, OrluneFonts::sans(15, QFont::DemiBold, TextStyle::body),
                                    OrluneColors::textPrimary, picker, row);
    // The title takes the free width (the flexible space).
    layout->addWidget(label, 1, Qt::AlignVCenter);
    layout->addWidget(picker, 0, Qt::AlignVCenter);
    return row;
}

} // namespace

std::shared_ptr<ReTranscribeModel>
ReTranscribeSheet::makeModel(const std::shared_ptr<DesktopAppModel>& app, Dictation dictation) {
    if (!app) {
        throw std::invalid_argument("The re-transcribe sheet needs the application model");
    }
    const std::optional<RecordedAudio> audio = dictation.audio;
    ReTranscribeModel::Parts parts = ReTranscribeModel::composedParts(
        *app, std::move(dictation), [app, audio] { return app->audioURL(audio); },
        [app] { return app->makeReTranscribeEngines(); }, &app->workspace()->workers());
    // The re-transcriber polishes through `app`: every one made holds it.
    parts.makeReTranscriber = [app, make = std::move(parts.makeReTranscriber)] { return make(); };
    return std::make_shared<ReTranscribeModel>(std::move(parts), app->workspace()->mainExecutor());
}

ReTranscribeSheet::ReTranscribeSheet(const std::shared_ptr<DesktopAppModel>& app,
                                     Dictation dictation, QWidget* parent)
    : ReTranscribeSheet(makeModel(app, std::move(dictation)), parent) {}

ReTranscribeSheet::ReTranscribeSheet(std::shared_ptr<ReTranscribeModel> model, QWidget* parent)
    : DetailSheetDialog(
          Frame{
              .title = QStringLiteral("Re-transcribe"),
              .buttonTitle = QStringLiteral("Close"),
              .identifier = QStringLiteral("retranscribe.sheet"),
              .buttonIdentifier = QStringLiteral("retranscribe.close"),
              .minimum = QSize(480, 460),
              .ideal = QSize(560, 620),
              .spacing = kSectionSpacing,
              .bleed = kShadowRoom,
              // "Close" is a plain button, not the default action.
              .returnDismisses = false,
          },
          parent)
    , model_(std::move(model)) {
    if (!model_) {
        throw std::invalid_argument("The re-transcribe sheet needs its model");
    }
    build();
    observations_.push_back(model_->observe(Property::isRunning, [this] { showRunning(); }));
    observations_.push_back(model_->observe(Property::errorText, [this] { showError(); }));
    observations_.push_back(model_->observe(Property::result, [this] { showResult(); }));
    observations_.push_back(model_->observe(Property::engineIndex, [this] { showChoices(); }));
    observations_.push_back(model_->observe(Property::style, [this] { showChoices(); }));
    showRunning();
    showError();
    showResult();
    // The keyboard starts at the first choice, not on "Close".
    setInitialFocus(source_);
}

ReTranscribeSheet::~ReTranscribeSheet() {
    for (Subscription& observation : observations_) {
        observation.cancel();
    }
    model_->cancel();
}

void ReTranscribeSheet::build() {
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("retranscribe.scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->viewport()->setAutoFillBackground(false);
    sections_ = new QWidget(scroll);
    sections_->setAutoFillBackground(false);
    auto* stack = new QVBoxLayout(sections_);
    // Each section keeps room for its cards' shadows at the sides: a shadow its own parent cuts
    // ends in a hard band.
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(kSectionSpacing);

    // The saved dictation.
    const Dictation& dictation = model_->dictation();
    auto* saved = new QWidget(sections_);
    auto* savedLayout = new QVBoxLayout(saved);
    // Room beside and below for the card's shadow, which its section would cut off.
    savedLayout->setContentsMargins(kShadowRoom, 0, kShadowRoom, kShadowRoom);
    savedLayout->setSpacing(8);
    savedLayout->addWidget(new SectionLabel("Original", std::nullopt, saved));
    TranscriptCard::Options original;
    original.text = dictation.text();
    original.timestamp = OrluneDateFormat::absolute(dictation.createdAt, Date::now());
    original.stats = dictation.speechStatsText();
    original_ = new TranscriptCard(std::move(original), saved);
    KitAccessibility::setIdentifier(original_, QStringLiteral("retranscribe.original"));
    savedLayout->addWidget(original_);
    stack->addWidget(saved);

    errorSlot_ = new QWidget(sections_);
    auto* errorLayout = new QVBoxLayout(errorSlot_);
    errorLayout->setContentsMargins(kShadowRoom, 0, kShadowRoom, 0);
    stack->addWidget(errorSlot_);

    // Re-run with.
    auto* rerun = new QWidget(sections_);
    auto* rerunLayout = new QVBoxLayout(rerun);
    rerunLayout->setContentsMargins(kShadowRoom, 0, kShadowRoom, 0);
    rerunLayout->setSpacing(16);
    rerunLayout->addWidget(new SectionLabel("Re-run with", std::nullopt, rerun));
    choices_ = new KitCard({.fill = OrluneColors::surface, .radius = kCardRadius}, rerun);
    // Its section is as wide as the card: an ancestor with room casts the shadow.
    KitShadow::castBehind(choices_, OrluneShadow::card, kCardRadius);
    auto* choicesLayout = new QVBoxLayout(choices_);
    choicesLayout->setContentsMargins(0, 0, 0, 0);
    choicesLayout->setSpacing(0);

    source_ = new QComboBox();
    KitAccessibility::setIdentifier(source_, QStringLiteral("retranscribe.source"));
    for (const ReTranscribeEngineOption& option : model_->engines()) {
        source_->addItem(qs(option.label));
    }
    connect(source_, &QComboBox::activated, this,
            [this](int index) { model_->setEngineIndex(index); });
    choicesLayout->addWidget(choiceRow(QStringLiteral("Transcript source"), source_, choices_));

    auto* divider = new KitCard({.fill = OrluneColors::divider, .radius = 0}, choices_);
    divider->setFixedHeight(1);
    auto* dividerRow = new QHBoxLayout();
    dividerRow->setContentsMargins(kCardPadding, 0, 0, 0);
    dividerRow->addWidget(divider);
    choicesLayout->addLayout(dividerRow);

    style_ = new QComboBox();
    KitAccessibility::setIdentifier(style_, QStringLiteral("retranscribe.style"));
    for (const StylePreset& preset : model_->styles()) {
        style_->addItem(qs(preset.name()));
    }
    connect(style_, &QComboBox::activated, this, [this](int index) {
        const std::vector<StylePreset>& styles = model_->styles();
        if (index >= 0 && static_cast<std::size_t>(index) < styles.size()) {
            model_->setStyle(styles[static_cast<std::size_t>(index)]);
        }
    });
    choicesLayout->addWidget(choiceRow(QStringLiteral("Style"), style_, choices_));
    rerunLayout->addWidget(choices_);

    run_ = new OrluneButton(
        QStringLiteral("Re-transcribe"), "waveform.badge.magnifyingglass",
        OrluneButtonKind::primary, false, true, [this] { model_->start(); }, rerun);
    KitAccessibility::setIdentifier(run_, QStringLiteral("retranscribe.run"));
    KitAccessibility::setLabel(run_, QStringLiteral("Re-transcribe"));
    rerunLayout->addWidget(run_);
    stack->addWidget(rerun);

    resultSlot_ = new QWidget(sections_);
    auto* resultLayout = new QVBoxLayout(resultSlot_);
    resultLayout->setContentsMargins(kShadowRoom, 0, kShadowRoom, kShadowRoom);
    resultLayout->setSpacing(8);
    stack->addWidget(resultSlot_);
    stack->addStretch(1);

    scroll->setWidget(sections_);
    column()->addWidget(scroll, 1);
    showChoices();
}

void ReTranscribeSheet::showRunning() {
    run_->setLoading(model_->isRunning());
}

void ReTranscribeSheet::showError() {
    delete banner_;
    banner_ = nullptr;
    const std::optional<std::string>& error = model_->errorText();
    errorSlot_->setVisible(error.has_value());
    if (!error) {
        return;
    }
    banner_ = new OrluneFeedbackBanner(OrluneFeedbackTone::error, QString::fromUtf8(kFailureTitle),
                                       qs(*error), std::nullopt,
                                       OrluneFeedbackActionLayout::stacked, nullptr, errorSlot_);
    KitAccessibility::setIdentifier(banner_, QStringLiteral("retranscribe.error"));
    errorSlot_->layout()->addWidget(banner_);
}

void ReTranscribeSheet::showResult() {
    delete resultLabel_;
    resultLabel_ = nullptr;
    delete resultCard_;
    resultCard_ = nullptr;
    const std::optional<ReTranscribeResult>& result = model_->result();
    resultSlot_->setVisible(result.has_value());
    if (!result) {
        return;
    }
    resultLabel_ = new SectionLabel(result->engineLabel + " \u00B7 " + result->styleName,
                                    std::nullopt, resultSlot_);
    resultSlot_->layout()->addWidget(resultLabel_);
    TranscriptCard::Options shown;
    shown.text = result->displayText();
    shown.timestamp = "New result";
    shown.showsActions = true;
    resultCard_ = new TranscriptCard(std::move(shown), resultSlot_);
    KitAccessibility::setIdentifier(resultCard_, QStringLiteral("retranscribe.result"));
    resultSlot_->layout()->addWidget(resultCard_);
}

void ReTranscribeSheet::showChoices() {
    if (source_->currentIndex() != model_->engineIndex()) {
        source_->setCurrentIndex(model_->engineIndex());
    }
    const std::vector<StylePreset>& styles = model_->styles();
    for (std::size_t i = 0; i < styles.size(); ++i) {
        if (styles[i] == model_->style()) {
            if (style_->currentIndex() != static_cast<int>(i)) {
                style_->setCurrentIndex(static_cast<int>(i));
            }
            return;
        }
    }
    // A style outside the list (the presets changed since): nothing marked.
    style_->setCurrentIndex(-1);
}

void ReTranscribeSheet::willDismiss() {
    model_->cancel();
}

void ReTranscribeSheet::hideEvent(QHideEvent* event) {
    // Gone from the screen, for whatever reason: a run still going is dropped.
    model_->cancel();
    DetailSheetDialog::hideEvent(event);
}

} // namespace orlune
