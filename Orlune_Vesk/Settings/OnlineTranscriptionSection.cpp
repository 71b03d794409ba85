#include "Orlune_Vesk/Settings/OnlineTranscriptionSection.hpp"

#include "Core/Async/Handle.hpp"
#include "Core/Base/RawEnum.hpp"
#include "OrluneFeatures/OnlineSettings/OnlineTranscriptionSettings.hpp"
#include "OrluneFeatures/OnlineSpeech/OnlineSpeechPresentation.hpp"
#include "OrluneUI/Kit/FocusRing.hpp"
#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitButton.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/KitFieldLabel.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "OrluneUI/Kit/KitPainting.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/OrluneRadius.hpp"
#include "OrluneUI/Kit/OrluneSymbols.hpp"
#include "OrluneUI/Kit/PlatformLook.hpp"
#include "OrluneUI/Kit/SymbolView.hpp"
#include "Orlune_Vesk/Settings/SettingsSectionPresence.hpp"
#include "Orlune_Vesk/Settings/SettingsText.hpp"
#include "Orlune_Vesk/Settings/TranscriptionConnectionTestRow.hpp"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace orlune {
namespace {

constexpr int kRowPadding = 16;

QFont noteFont() {
    return OrluneFonts::sans(13, QFont::Normal, TextStyle::body);
}

// A row's own column, padded like every row of the kit.
QVBoxLayout* chromeColumn(QWidget* row, int spacing) {
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(kRowPadding, kRowPadding, kRowPadding, kRowPadding);
    column->setSpacing(spacing);
    return column;
}

} // namespace

// The credential refresh that runs while the section is on screen, keyed by the account it
// reads. Shared with the disappear handler, which may run from the section's destruction.
struct OnlineTranscriptionSection::RefreshState {
    std::optional<Handle<void>> task;
    std::optional<std::optional<std::string>> account;

    void cancel() {
        if (task) {
            task->cancel();
            task.reset();
        }
        account.reset();
    }
};

OnlineTranscriptionSection::OnlineTranscriptionSection(
    std::shared_ptr<OnlineTranscriptionSettings> model, QWidget* parent)
    : QWidget(parent)
    , model_(std::move(model))
    , refresh_(std::make_shared<RefreshState>()) {
    if (!model_) {
        throw std::invalid_argument("The API speech section needs the transcription settings.");
    }
    setObjectName(QStringLiteral("mac.settings.transcription"));
    KitAccessibility::setLabel(this, QStringLiteral("API speech"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    group_ = new SettingsGroup(QStringLiteral("API speech"), this);
    outer->addWidget(group_);
    QWidget* rows = group_->card();
    const auto addRow = [this](QWidget* row) { group_->addRow(row); };

    // 1. Provider.
    auto* providerRow = new SettingsRowChrome(rows);
    auto* providerLine = new QHBoxLayout(providerRow);
    providerLine->setContentsMargins(kRowPadding, kRowPadding, kRowPadding, kRowPadding);
    provider_ = new QComboBox(providerRow);
    // On Linux a combo box is read by its entry and labelled by its title through the relation.
    providerLine->addWidget(
        new KitFieldLabel(QStringLiteral("Provider"),
                          OrluneFonts::sans(14, QFont::DemiBold, TextStyle::body),
                          OrluneColors::textPrimary, provider_, providerRow),
        1, Qt::AlignVCenter);
    provider_->setObjectName(QStringLiteral("mac.settings.transcriptionProvider"));
    provider_->setFont(noteFont());
    provider_->setMinimumSize(180, 44);
    provider_->setMaximumWidth(280);
    new FocusRing(provider_, OrluneRadius::sm);
    provider_->setAccessibleName(QStringLiteral("Provider"));
    for (const auto& [provider, raw] : EnumTable<OnlineTranscriptionProvider>::cases) {
        provider_->addItem(settingsText(displayName(provider)), settingsText(raw));
    }
    connect(provider_, &QComboBox::currentIndexChanged, this, [this](int index) {
        const auto chosen = fromRaw<OnlineTranscriptionProvider>(
            provider_->itemData(index).toString().toStdString());
        if (chosen) {
            model_->setProvider(*chosen);
        }
    });
    providerLine->addWidget(provider_, 0, Qt::AlignVCenter | Qt::AlignRight);
    addRow(providerRow);

    // 2. Notice, with the Azure hint.
    noticeRow_ = new SettingsRowChrome(rows);
    auto* noticeColumn = chromeColumn(noticeRow_, 8);
    notice_ = new KitLabel(QString::fromUtf8(OnlineSpeechPresentation::notice), noteFont(),
                           OrluneColors::textSecondary, noticeRow_);
    notice_->setObjectName(QStringLiteral("mac.settings.transcription.notice"));
    noticeColumn->addWidget(notice_);
    azureHint_ = new KitLabel(QString::fromUtf8(OnlineSpeechPresentation::azureSpeechHint),
                              noteFont(), OrluneColors::textSecondary, noticeRow_);
    azureHint_->setObjectName(QStringLiteral("mac.settings.transcription.azureHint"));
    noticeColumn->addWidget(azureHint_);
    addRow(noticeRow_);

    // 3, 4. Endpoint and model.
    const std::weak_ptr<OnlineTranscriptionSettings> weak = model_;
    endpoint_ = new SettingsTextFieldRow(QStringLiteral("Endpoint"), QString(),
                                         {[weak] {
                                              const auto m = weak.lock();
                                              return m ? m->endpoint() : std::string();
                                          },
                                          [weak](const std::string& text) {
                                              if (const auto m = weak.lock()) {
                                                  m->setEndpoint(text);
                                              }
                                          }},
                                         rows);
    endpoint_->field()->setObjectName(QStringLiteral("mac.settings.transcriptionEndpoint"));
    addRow(endpoint_);
    deployment_ = new SettingsTextFieldRow(QStringLiteral("Model"), QString(),
                                           {[weak] {
                                                const auto m = weak.lock();
                                                return m ? m->deployment() : std::string();
                                            },
                                            [weak](const std::string& text) {
                                                if (const auto m = weak.lock()) {
                                                    m->setDeployment(text);
                                                }
                                            }},
                                           rows);
    deployment_->field()->setObjectName(QStringLiteral("mac.settings.transcriptionDeployment"));
    addRow(deployment_);

    // 5. The key row, made by the first draw.

    // 6. Connection settings, collapsed when first shown.
    auto* connectionRow = new SettingsRowChrome(rows);
    auto* connectionColumn = chromeColumn(connectionRow, 8);
    disclosure_ = new SettingsDisclosureButton(
        QStringLiteral("Connection settings"),
        {noteFont(), OrluneColors::textPrimary, OrluneColors::textSecondary}, connectionRow);
    disclosure_->setObjectName(QStringLiteral("mac.settings.transcription.connectionSettings"));
    connectionColumn->addWidget(disclosure_);
    connectionSettings_ = new QWidget(connectionRow);
    auto* inside = new QVBoxLayout(connectionSettings_);
    inside->setContentsMargins(0, 0, 0, 0);
    inside->setSpacing(8);
    apiVersion_ =
        new SettingsTextFieldRow(QStringLiteral("API version"), QStringLiteral("2025-10-15"),
                                 {[weak] {
                                      const auto m = weak.lock();
                                      return m ? m->apiVersion() : std::string();
                                  },
                                  [weak](const std::string& text) {
                                      if (const auto m = weak.lock()) {
                                          m->setApiVersion(text);
                                      }
                                  }},
                                 connectionSettings_);
    apiVersion_->layout()->setContentsMargins(0, 0, 0, 0);
    apiVersion_->field()->setObjectName(QStringLiteral("mac.settings.transcription.apiVersion"));
    inside->addWidget(apiVersion_);
    auto* stepper = new QHBoxLayout;
    stepper->setContentsMargins(0, 0, 0, 0);
    stepper->setSpacing(8);
    timeoutLabel_ =
        new KitLabel(QString(), noteFont(), OrluneColors::textPrimary, connectionSettings_);
    timeoutLabel_->setObjectName(QStringLiteral("mac.settings.transcription.timeout"));
    stepper->addWidget(timeoutLabel_, 1, Qt::AlignVCenter);
    decrease_ = new SettingsPushButton(
        QStringLiteral("\u2212"), false, [this] { stepTimeout(-kTimeoutStep); },
        connectionSettings_);
    decrease_->setObjectName(QStringLiteral("mac.settings.transcription.timeoutDecrease"));
    KitAccessibility::setLabel(decrease_, QStringLiteral("Decrease timeout"));
    stepper->addWidget(decrease_, 0, Qt::AlignVCenter);
    increase_ = new SettingsPushButton(
        QStringLiteral("+"), false, [this] { stepTimeout(kTimeoutStep); }, connectionSettings_);
    increase_->setObjectName(QStringLiteral("mac.settings.transcription.timeoutIncrease"));
    KitAccessibility::setLabel(increase_, QStringLiteral("Increase timeout"));
    stepper->addWidget(increase_, 0, Qt::AlignVCenter);
    inside->addLayout(stepper);
    connectionColumn->addWidget(connectionSettings_);
    connectionSettings_->setVisible(false);
    connect(disclosure_, &QAbstractButton::toggled, connectionSettings_, &QWidget::setVisible);
    addRow(connectionRow);

    // 7. The last key error, only while there is one.
    errorRow_ = new SettingsRowChrome(rows);
    errorRow_->setObjectName(QStringLiteral("mac.settings.transcription.credentialError"));
    auto* errorLine = new QHBoxLayout(errorRow_);
    errorLine->setContentsMargins(kRowPadding, kRowPadding, kRowPadding, kRowPadding);
    errorLine->setSpacing(6);
    errorLine->addWidget(new SymbolView("exclamationmark.triangle", 13, QFont::Normal,
                                        OrluneColors::danger, errorRow_),
                         0, Qt::AlignTop);
    errorLabel_ = new KitLabel(QString(), noteFont(), OrluneColors::danger, errorRow_);
    errorLine->addWidget(errorLabel_, 1);
    addRow(errorRow_);

    // 8. The configuration's status.
    status_ = new SettingsValueRow(QStringLiteral("Configuration"), QString(), rows);
    status_->setObjectName(QStringLiteral("mac.settings.transcriptionStatus"));
    status_->value()->setObjectName(QStringLiteral("mac.settings.transcriptionStatus.value"));
    addRow(status_);

    // 9. The connection test, the anchor the pane scrolls to for the speech test.
    testChrome_ = new SettingsRowChrome(rows);
    testChrome_->setObjectName(QStringLiteral("api-speech-test"));
    auto* testColumn = chromeColumn(testChrome_, 0);
    testRow_ =
        new TranscriptionConnectionTestRow(model_, QStringLiteral("mac.settings"), testChrome_);
    testColumn->addWidget(testRow_);
    addRow(testChrome_);

    for (int p = 0; p <= static_cast<int>(OnlineTranscriptionSettings::Property::connection); ++p) {
        observations_.push_back(model_->observe(
            static_cast<OnlineTranscriptionSettings::Property>(p), [this] { changed(); }));
    }

    // Leaving the screen may come from the destruction: only shared state is captured.
    const std::shared_ptr<OnlineTranscriptionSettings> shared = model_;
    const std::shared_ptr<RefreshState> refresh = refresh_;
    new SettingsSectionPresence(
        this, [this] { appeared(); },
        [shared, refresh] {
            refresh->cancel();
            TranscriptionConnectionTestRow::leave(shared);
            shared->setHasUnsavedCredential(false);
        });
    draw();
    applyLook();
}

bool OnlineTranscriptionSection::event(QEvent* event) {
    if (event->type() == KitEnvironment::changedEventType()) {
        applyLook();
    }
    return QWidget::event(event);
}

void OnlineTranscriptionSection::applyLook() {
    const Appearance appearance = KitEnvironment::appearance(this);
    for (QWidget* w : findChildren<QWidget*>()) {
        if (qobject_cast<QComboBox*>(w) != nullptr || qobject_cast<QLineEdit*>(w) != nullptr) {
            PlatformLook::applyToWidget(w, appearance);
        }
    }
}

OnlineTranscriptionSection::~OnlineTranscriptionSection() {
    // No redraw from the rows' own teardown.
    observations_.clear();
}

QLineEdit* OnlineTranscriptionSection::endpointField() const {
    return endpoint_->field();
}

QLineEdit* OnlineTranscriptionSection::deploymentField() const {
    return deployment_->field();
}

QString OnlineTranscriptionSection::timeoutText(double seconds) {
    const QLocale locale;
    const bool whole = std::isfinite(seconds) && seconds == std::floor(seconds);
    const QString number =
        whole ? locale.toString(seconds, 'f', 0) : locale.toString(seconds, 'g', 6);
    return QStringLiteral("Timeout: ") + number + QStringLiteral(" seconds");
}

std::string
OnlineTranscriptionSection::keyRowIdentity(const OnlineTranscriptionConfiguration& configuration) {
    if (auto account = configuration.credentialAccountName()) {
        return std::move(*account);
    }
    return std::string(rawValue(configuration.provider));
}

void OnlineTranscriptionSection::changed() {
    // An account passed through between two draws counts as a change even when the edit comes
    // back to the drawn one: the settings dropped the unsaved key and the key state then.
    const std::optional<std::string> account = model_->credentialAccount();
    if (account.value_or(std::string(rawValue(model_->provider()))) != keyRowIdentity_) {
        keyRowStale_ = true;
    }
    if (refresh_->account && *refresh_->account != account) {
        refreshStale_ = true;
    }
    // Save must never act on an account other than the one the row was made for.
    captureConfiguration();
    scheduleDraw();
}

void OnlineTranscriptionSection::scheduleDraw() {
    if (drawQueued_) {
        return;
    }
    drawQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            drawQueued_ = false;
            draw();
        },
        Qt::QueuedConnection);
}

SecureFieldRow::Inputs
OnlineTranscriptionSection::keyInputs(const OnlineTranscriptionConfiguration& configuration,
                                      bool canSave) const {
    const std::shared_ptr<OnlineTranscriptionSettings> model = model_;
    SecureFieldRow::Inputs in;
    in.title = QStringLiteral("API key");
    in.subtitle = QString::fromUtf8(kKeySubtitle);
    in.isConfigured = model->apiKeyConfigured();
    in.isSaving = model->isSavingCredential();
    in.canSave = canSave && configuration.credentialAccountName().has_value();
    in.onSave = [model, configuration](std::string key) {
        return model->saveAPIKey(std::move(key), configuration);
    };
    in.onClear = [model, configuration] { return model->saveAPIKey(std::nullopt, configuration); };
    // The field is followed directly (see rebuildKeyRow): the row's own report of a hide would
    // also fire when a page rebuild only moves the section.
    in.onInputChange = nullptr;
    return in;
}

void OnlineTranscriptionSection::captureConfiguration() {
    if (keyRow_ == nullptr) {
        return;
    }
    const OnlineTranscriptionConfiguration configuration = model_->configuration();
    keyRow_->update(keyInputs(configuration,
                              !keyRowStale_ && keyRowIdentity(configuration) == keyRowIdentity_));
}

void OnlineTranscriptionSection::rebuildKeyRow(
    const OnlineTranscriptionConfiguration& configuration) {
    SecureFieldRow* old = keyRow_;
    auto* row = new SecureFieldRow(keyInputs(configuration, true), group_->card());
    row->setObjectName(QStringLiteral("mac.settings.transcriptionAPIKey"));
    row->field()->setObjectName(QStringLiteral("mac.settings.transcriptionAPIKey.field"));
    row->saveButton()->setObjectName(QStringLiteral("mac.settings.transcriptionAPIKey.save"));
    row->clearButton()->setObjectName(QStringLiteral("mac.settings.transcriptionAPIKey.clear"));
    const std::weak_ptr<OnlineTranscriptionSettings> weak = model_;
    connect(row->field(), &QLineEdit::textChanged, this, [weak](const QString& text) {
        if (const auto m = weak.lock()) {
            m->setHasUnsavedCredential(!text.isEmpty());
        }
    });
    auto* rows = static_cast<QVBoxLayout*>(group_->card()->layout());
    bool hadFocus = false;
    if (old != nullptr) {
        hadFocus = old->isAncestorOf(QApplication::focusWidget());
        const int at = rows->indexOf(old);
        rows->insertWidget(at, row);
        // A key typed for the old account goes with its row; the settings already dropped its
        // unsaved mark when the account changed.
        old->field()->disconnect(this);
        delete old;
    } else {
        rows->insertWidget(rows->indexOf(deployment_) + 1, row);
    }
    // Tab goes through the key row where it stands, not where it was made.
    QWidget::setTabOrder(deployment_->field(), row->field());
    QWidget::setTabOrder(row->field(), row->saveButton());
    QWidget::setTabOrder(row->saveButton(), row->clearButton());
    QWidget::setTabOrder(row->clearButton(), disclosure_);
    keyRow_ = row;
    keyRowIdentity_ = keyRowIdentity(configuration);
    keyRowStale_ = false;
    PlatformLook::applyToWidget(row->field(), KitEnvironment::appearance(this));
    if (hadFocus) {
        row->field()->setFocus(Qt::OtherFocusReason);
    }
}

void OnlineTranscriptionSection::draw() {
    const OnlineTranscriptionConfiguration configuration = model_->configuration();
    const bool azure = configuration.provider == OnlineTranscriptionProvider::azureMAI;
    {
        const QSignalBlocker blocker(provider_);
        provider_->setCurrentIndex(
            provider_->findData(settingsText(rawValue(configuration.provider))));
    }
    azureHint_->setVisible(azure);

    const auto show = [](QLineEdit* field, const std::string& value, const QString& placeholder) {
        const QString text = QString::fromStdString(value);
        if (field->text() != text) {
            field->setText(text);
        }
        field->setPlaceholderText(placeholder);
    };
    show(endpoint_->field(), configuration.endpoint,
         QString::fromUtf8(azure ? kAzureEndpointPlaceholder : kOpenAIEndpointPlaceholder));
    show(deployment_->field(), configuration.deployment,
         azure ? QStringLiteral("MAI-Transcribe-2") : QStringLiteral("whisper-1"));
    show(apiVersion_->field(), configuration.apiVersion, QStringLiteral("2025-10-15"));
    apiVersion_->setVisible(azure);

    if (keyRow_ == nullptr || keyRowStale_ || keyRowIdentity(configuration) != keyRowIdentity_) {
        rebuildKeyRow(configuration);
    } else {
        keyRow_->update(keyInputs(configuration, true));
    }

    const double seconds = configuration.timeoutSeconds;
    timeoutLabel_->setText(timeoutText(seconds));
    decrease_->setEnabled(!(seconds <= kTimeoutMinimum));
    increase_->setEnabled(!(seconds >= kTimeoutMaximum));

    const std::optional<std::string>& error = model_->credentialError();
    errorRow_->setVisible(error.has_value());
    errorLabel_->setText(error ? settingsText(*error) : QString());
    KitAccessibility::setLabel(errorRow_, error ? settingsText(*error) : QString());

    const QString status = settingsText(model_->connectionStatusText());
    status_->value()->setText(status);
    KitAccessibility::setLabel(status_, QStringLiteral("Configuration, ") + status);

    testRow_->refresh();

    const SettingsSectionPresence* presence = SettingsSectionPresence::of(this);
    if (presence != nullptr && presence->isPresent() &&
        (refreshStale_ || refresh_->account != std::optional<std::optional<std::string>>(
                                                   configuration.credentialAccountName()))) {
        restartRefresh();
    }
}

void OnlineTranscriptionSection::appeared() {
    restartRefresh();
    // A key still typed in the field when the section comes back is unsaved again.
    if (keyRow_ != nullptr && !keyRow_->field()->text().isEmpty()) {
        model_->setHasUnsavedCredential(true);
    }
}

void OnlineTranscriptionSection::restartRefresh() {
    refresh_->cancel();
    refreshStale_ = false;
    Executor* executor = KitEnvironment::executor(this);
    if (executor == nullptr) {
        return;
    }
    refresh_->account = model_->credentialAccount();
    refresh_->task = spawn(*executor, model_->refreshCredentialState());
}

void OnlineTranscriptionSection::stepTimeout(double delta) {
    const double now = model_->timeoutSeconds();
    const double base = std::isfinite(now) ? now : kTimeoutMinimum;
    model_->setTimeoutSeconds(std::clamp(base + delta, kTimeoutMinimum, kTimeoutMaximum));
}

} // namespace orlune
