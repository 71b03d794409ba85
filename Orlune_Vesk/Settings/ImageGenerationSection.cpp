/*
 * Shows the image settings as a group of rows and writes the user's edits back to them. Edits go
 * to the shared settings object first; its change notifications then queue a single refresh, in
 * which updateNow copies the current values into the widgets. Rows that depend on the provider or
 * the key account are replaced during that refresh, so a row pointer obtained earlier may no
 * longer be valid after it. Key lookups, saves and tests run as coroutines that share ownership of
 * the settings, while the section's presence on screen decides when lookups start and stop.
 */
#include "Orlune_Vesk/Settings/ImageGenerationSection.hpp"

#include "Core/Async/Task.hpp"
#include "Core/Base/RawEnum.hpp"
#include "OrluneFeatures/OnlineSettings/ImageGenerationSettings.hpp"
#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/PlatformLook.hpp"
#include "Orlune_Vesk/Settings/SecureFieldRow.hpp"
#include "Orlune_Vesk/Settings/SettingsSectionPresence.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace orlune {
namespace {

using Property = ImageGenerationSettings::Property;

// A change to one of these queues a refresh; the notification carries no value, since updateNow
// reads everything from the settings again. A new property shown by a row belongs here too, or its
// changes appear only when something else causes a refresh.
constexpr Property kObserved[] = {
    Property::enabled,
    Property::provider,
    Property::endpoint,
    Property::model,
    Property::apiVersion,
    Property::apiKeyConfigured,
    Property::isLoadingCredential,
    Property::isSavingCredential,
    Property::credentialError,
    Property::isTestingConnection,
    Property::connectionTestText,
};

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

// Shows `value` unless the field already holds it, so that typing keeps its cursor.
void showText(QLineEdit* field, const std::string& value) {
    const QString shown = text(value);
    if (field->text() != shown) {
        field->setText(shown);
    }
}

QString modelTitle(ImageProvider provider) {
    return provider == ImageProvider::azureOpenAI ? QStringLiteral("Deployment")
                                                  : QStringLiteral("Model");
}

QString modelPlaceholder(ImageProvider provider) {
    return provider == ImageProvider::googleImagen ? QStringLiteral("imagen-4.0-generate-001")
                                                   : QStringLiteral("gpt-image-1");
}

// Rows made after the page was drawn get the desktop look of its fields too.
void applyLook(QWidget* row) {
    // Both callers insert the row into the card before this runs, and the appearance is asked for
    // that row. findChildren searches all levels below the row but leaves out the row itself.
    const Appearance appearance = KitEnvironment::appearance(row);
    for (QWidget* w : row->findChildren<QWidget*>()) {
        if (qobject_cast<QComboBox*>(w) != nullptr || qobject_cast<QLineEdit*>(w) != nullptr) {
            PlatformLook::applyToWidget(w, appearance);
        }
    }
}

// These coroutines take their arguments by value: the shared pointer is copied into the coroutine
// frame and keeps the settings alive across the suspension, even if the section is deleted
// meanwhile. A reference parameter could dangle there.
Task<void> refreshKeyState(std::shared_ptr<ImageGenerationSettings> model) {
    co_await model->refreshCredentialState();
}

Task<void> runTest(std::shared_ptr<ImageGenerationSettings> model) {
    co_await model->testConnection();
}

// A key of nullopt is the clear request. The configuration travels with the call, so a later
// change of provider or endpoint in the settings does not alter what this save was given.
Task<bool> saveKey(std::shared_ptr<ImageGenerationSettings> model, std::optional<std::string> key,
                   ImageAPIConfiguration configuration) {
    co_return co_await model->saveAPIKey(std::move(key), std::move(configuration));
}

} // namespace

// The key lookup of the account now shown; started again only when the account changes
// (or, forced, when the section comes on screen).
void ImageGenerationSection::refreshFor(const std::shared_ptr<ImageGenerationSettings>& model,
                                        Tasks& tasks, Executor* executor, bool force) {
    // The account is optional, and two empty values compare equal: an unforced call with no
    // account, after none was recorded, does nothing. Going from account A to B cancels A's
    // lookup, records B and starts again; a further refresh with B returns early.
    const std::optional<std::string> account = model->credentialAccount();
    if (!force && account == tasks.refreshedAccount) {
        return;
    }
    tasks.refresh.cancel();
    tasks.refreshedAccount = account;
    if (executor != nullptr) {
        tasks.refresh = spawn(*executor, refreshKeyState(model));
    }
}

// model is moved into model_, so shown_ has to read from model_, which works because model_ is
// declared earlier in the class and is therefore initialized first. The order of the addRow calls
// below is the order of the rows on the card.
ImageGenerationSection::ImageGenerationSection(std::shared_ptr<ImageGenerationSettings> model,
                                               QWidget* parent)
    : QWidget(parent)
    , model_(std::move(model))
    , shown_(model_->configuration()) {
    group_ = new SettingsGroup(QStringLiteral("Images for diagrams"), this);
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->addWidget(group_);
    setObjectName(QStringLiteral("mac.settings.images"));
    const std::shared_ptr<ImageGenerationSettings> m = model_;

    enabledRow_ = new SettingsToggleRow(QStringLiteral("Enable image API"), text(m->disclosure()),
                                        Binding<bool>{[m] { return m->enabled(); },
                                                      [this](const bool& on) {
                                                          // The settings change first and the refresh follows
                                                          // at once. Refreshes queued by the change
                                                          // notifications then find updateQueued_ false and do
                                                          // nothing.
                                                          model_->setEnabled(on);
                                                          updateNow();
                                                      }});
    enabledRow_->toggle()->setObjectName(QStringLiteral("mac.settings.images.enabled"));
    addRow(enabledRow_);

    buildProviderRows();

    // A plain line under the key row, no row chrome of its own.
    keyErrorLine_ = new QWidget;
    auto* errorLine = new QHBoxLayout(keyErrorLine_);
    errorLine->setContentsMargins(16, 0, 16, 8);
    keyError_ = new KitLabel(QString(), OrluneFonts::sans(13, QFont::Normal, TextStyle::body),
                             OrluneColors::danger, keyErrorLine_);
    errorLine->addWidget(keyError_);
    keyErrorLine_->setVisible(false);
    // Added between the provider rows and the error line, which puts the error text directly below
    // the key row.
    buildKeyRow();
    addRow(keyErrorLine_);

    statusRow_ = new SettingsValueRow(QStringLiteral("Status"), text(m->statusSummary()));
    statusRow_->setObjectName(QStringLiteral("mac.settings.images.status"));
    addRow(statusRow_);

    auto* testRow = new SettingsRowChrome;
    // The pane scrolls to this row when it opens at the image test.
    testRow->setObjectName(QStringLiteral("images-test"));
    auto* column = new QVBoxLayout(testRow);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    testButton_ = new SettingsPushButton(
        QStringLiteral("Test connection"), false, [this] { pressTest(); }, testRow);
    testButton_->setObjectName(QStringLiteral("mac.settings.images.test"));
    column->addWidget(testButton_, 0, Qt::AlignLeft);
    const QFont small = OrluneFonts::sans(13, QFont::Normal, TextStyle::body);
    testCaption_ =
        new KitLabel(QString::fromUtf8(kCaption), small, OrluneColors::textSecondary, testRow);
    column->addWidget(testCaption_);
    testResult_ = new KitLabel(QString(), small, OrluneColors::textSecondary, testRow);
    testResult_->setVisible(false);
    column->addWidget(testResult_);
    addRow(testRow);

    // The callbacks capture this, so the subscriptions are kept in observations_ and dropped at
    // the very start of the destructor.
    for (const Property property : kObserved) {
        observations_.push_back(m->observe(property, [this] { scheduleUpdate(); }));
    }

    // Coming on screen reads the key state of the account shown; leaving cancels the lookup
    // and a running test. Runs from the destruction too: only shared state is captured.
    std::shared_ptr<Tasks> tasks = tasks_;
    QPointer<ImageGenerationSection> self(this);
    new SettingsSectionPresence(
        this,
        [m, tasks, self] {
            // Once the section is gone, self is null and so is the executor, and refreshFor then
            // starts no lookup.
            Executor* executor = self ? KitEnvironment::executor(self) : nullptr;
            refreshFor(m, *tasks, executor, true);
        },
        [m, tasks] {
            tasks->refresh.cancel();
            tasks->refreshedAccount.reset();
            // The handle of a test is not kept by pressTest, so a running test is cancelled
            // through the settings rather than through a task handle.
            if (m->isTestingConnection()) {
                m->cancelConnectionTest();
            }
        });
    // Runs last because it dereferences the rows, the labels and the test button without null
    // checks; only the API version row may be missing. The provider rows are not rebuilt here
    // unless the provider changed since they were made.
    updateNow();
}

void ImageGenerationSection::addRow(QWidget* row) {
    group_->addRow(row);
}

QWidget* ImageGenerationSection::card() const {
    return group_->card();
}

ImageGenerationSection::~ImageGenerationSection() {
    // Subscriptions go first, so that no settings change can queue a refresh while the rows are
    // being torn down.
    observations_.clear();
    // The key row reports to this widget as it goes: it goes while this is still whole.
    delete keyRow_;
    keyRow_ = nullptr;
}

QString ImageGenerationSection::endpointPlaceholder(ImageProvider provider) {
    switch (provider) {
    case ImageProvider::azureOpenAI:
        return QStringLiteral("https://your-resource.openai.azure.com");
    case ImageProvider::openAI:
        return QStringLiteral("https://api.openai.com/v1");
    case ImageProvider::googleImagen:
        return QStringLiteral("https://generativelanguage.googleapis.com/v1beta");
    }
    return {};
}

void ImageGenerationSection::scheduleUpdate() {
    if (updateQueued_) {
        return;
    }
    updateQueued_ = true;
    // The zero timer fires on a later turn of the event loop, after the signal that led here has
    // returned, which lets the refresh delete the provider picker. If a provider change alters
    // three observed properties, the first queues the timer and the other two return early. With
    // this as context, the timer is dropped if the section is destroyed.
    QTimer::singleShot(0, this, [this] {
        // A direct updateNow may have run since the timer was queued; the cleared flag then makes
        // this a no-op. If a new request came in between, two timers are pending: the first
        // refreshes and the second finds the flag cleared.
        if (updateQueued_) {
            updateNow();
        }
    });
}

std::string ImageGenerationSection::keyRowIdentity() const {
    const std::optional<std::string> account = model_->credentialAccount();
    // Without an account the provider's raw value stands in, so switching between two providers
    // that both lack an account still replaces the key row.
    return account ? *account : std::string(rawValue(model_->provider()));
}

// Runs once from the constructor, when all row pointers are null, and later from updateNow when
// the provider differs from builtProvider_. The endpoint row is created once and kept, with only
// its placeholder changing; the picker and the model row are replaced, and the version row is
// removed or recreated.
void ImageGenerationSection::buildProviderRows() {
    const std::shared_ptr<ImageGenerationSettings> m = model_;
    const ImageProvider provider = m->provider();
    // The cast is unchecked: the card's layout must be a QVBoxLayout. Replacement rows go through
    // it because they need a given position, while the first build appends through addRow.
    auto* rows = static_cast<QVBoxLayout*>(card()->layout());
    // Focus is noted before anything is deleted, since the old fields take it with them. The
    // endpoint field needs no such note because it survives the rebuild.
    const bool pickerFocused = providerRow_ != nullptr && providerRow_->picker()->hasFocus();
    const bool modelFocused = modelRow_ != nullptr && modelRow_->field()->hasFocus();
    const bool versionFocused = apiVersionRow_ != nullptr && apiVersionRow_->field()->hasFocus();

    std::vector<SettingsPickerRow::Option> options;
    // Each option pairs the raw value, which comes back as the id on selection, with the display
    // name the user sees.
    for (const auto& [value, raw] : EnumTable<ImageProvider>::cases) {
        options.push_back({std::string(raw), text(std::string(displayName(value)))});
    }
    auto* picker =
        new SettingsPickerRow(QStringLiteral("Image provider"), std::string(rawValue(provider)),
                              std::move(options), [this](const std::string& id) {
                                  // The picker is made anew for the new provider: not
                                  // inside its own signal, on the next turn.
                                  if (const auto chosen = fromRaw<ImageProvider>(id)) {
                                      model_->setProvider(*chosen);
                                  }
                              });
    picker->picker()->setObjectName(QStringLiteral("mac.settings.images.provider"));

    if (endpointRow_ == nullptr) {
        endpointRow_ =
            new SettingsTextFieldRow(QStringLiteral("Endpoint"), endpointPlaceholder(provider),
                                     Binding<std::string>{[m] { return m->endpoint(); },
                                                          [this](const std::string& value) {
                                                              model_->setEndpoint(value);
                                                              updateNow();
                                                          }});
        endpointRow_->field()->setObjectName(QStringLiteral("mac.settings.images.endpoint"));
    } else {
        endpointRow_->field()->setPlaceholderText(endpointPlaceholder(provider));
    }

    auto* modelRow =
        new SettingsTextFieldRow(modelTitle(provider), modelPlaceholder(provider),
                                 Binding<std::string>{[m] { return m->model(); },
                                                      [this](const std::string& value) {
                                                          model_->setModel(value);
                                                          updateNow();
                                                      }});
    modelRow->field()->setObjectName(QStringLiteral("mac.settings.images.model"));

    // Stays null for the other providers, which is also how apiVersionRow_ comes to be null for
    // them.
    SettingsTextFieldRow* versionRow = nullptr;
    if (provider == ImageProvider::azureOpenAI) {
        versionRow = new SettingsTextFieldRow(
            QStringLiteral("API version"),
            QString::fromUtf8(
                ImageAPIConfiguration::defaultAPIVersion.data(),
                static_cast<qsizetype>(ImageAPIConfiguration::defaultAPIVersion.size())),
            Binding<std::string>{[m] { return m->apiVersion(); },
                                 [this](const std::string& value) {
                                     model_->setApiVersion(value);
                                     updateNow();
                                 }});
        versionRow->field()->setObjectName(QStringLiteral("mac.settings.images.apiVersion"));
    }

    if (providerRow_ == nullptr) {
        addRow(picker);
        addRow(endpointRow_);
        addRow(modelRow);
        if (versionRow != nullptr) {
            addRow(versionRow);
        }
    } else {
        // The new row is inserted at the old row's index and the old one is then deleted, so the
        // rows around it keep their places. With the old picker at index 2, the new one takes 2,
        // the old moves to 3, and its deletion closes the gap.
        int at = rows->indexOf(providerRow_);
        picker->setParent(card());
        rows->insertWidget(at, picker);
        delete providerRow_;
        // Looked up afresh, after the picker swap has finished changing the layout.
        at = rows->indexOf(modelRow_);
        modelRow->setParent(card());
        rows->insertWidget(at, modelRow);
        delete modelRow_;
        if (apiVersionRow_ != nullptr) {
            delete apiVersionRow_;
        }
        if (versionRow != nullptr) {
            versionRow->setParent(card());
            // The index is taken from the new model row, as the old one is already deleted; with
            // the model row at 4, the version row goes in at 5.
            rows->insertWidget(rows->indexOf(modelRow) + 1, versionRow);
        }
    }
    // Reassigned right after the swap, because the members still point at deleted rows until here
    // and the focus code below uses them.
    providerRow_ = picker;
    modelRow_ = modelRow;
    apiVersionRow_ = versionRow;
    for (QWidget* row : {static_cast<QWidget*>(picker), static_cast<QWidget*>(modelRow),
                         static_cast<QWidget*>(versionRow)}) {
        if (row != nullptr) {
            applyLook(row);
        }
    }
    // Marks these rows as current, so that later refreshes with the same provider keep them along
    // with their cursor and focus.
    builtProvider_ = provider;
    if (pickerFocused) {
        providerRow_->picker()->setFocus(Qt::OtherFocusReason);
    } else if (modelFocused) {
        modelRow_->field()->setFocus(Qt::OtherFocusReason);
    } else if (versionFocused) {
        // The version row went with its provider: the next field takes the focus.
        modelRow_->field()->setFocus(Qt::OtherFocusReason);
    }
}

// Called on every refresh. With an unchanged identity the existing row only receives new inputs;
// otherwise a new row takes its place.
void ImageGenerationSection::buildKeyRow() {
    const std::shared_ptr<ImageGenerationSettings> m = model_;
    SecureFieldRow::Inputs inputs;
    inputs.title = QStringLiteral("Image API key");
    inputs.subtitle =
        QStringLiteral("Saved in this device's keyring for this provider and server. Not synced.");
    inputs.isConfigured = m->apiKeyConfigured();
    inputs.isSaving = m->isSavingCredential();
    inputs.canSave = shown_.credentialAccount().has_value();
    // A copy of the configuration as last shown. If the provider changes in the settings but the
    // refresh is still queued, a press on Save still stores the key for the account the user was
    // looking at.
    const ImageAPIConfiguration captured = shown_;
    inputs.onSave = [m, captured](std::string key) { return saveKey(m, std::move(key), captured); };
    inputs.onClear = [m, captured] { return saveKey(m, std::nullopt, captured); };
    QPointer<ImageGenerationSection> self(this);
    inputs.onInputChange = [self](bool holds) {
        // Acts only when the field turns from empty to filled or back, not on each character
        // typed. The refresh is needed because unsaved text disables the test button.
        if (self && self->hasUnsavedKey_ != holds) {
            self->hasUnsavedKey_ = holds;
            self->scheduleUpdate();
        }
    };

    const std::string identity = keyRowIdentity();
    // keyRow_ is null on the first call, so that call goes on to create the row whatever the
    // identity is.
    if (keyRow_ != nullptr && identity == keyIdentity_) {
        keyRow_->update(std::move(inputs));
        return;
    }
    auto* row = new SecureFieldRow(std::move(inputs), card());
    row->setObjectName(QStringLiteral("mac.settings.images.key"));
    row->field()->setObjectName(QStringLiteral("mac.settings.images.key.field"));
    row->saveButton()->setObjectName(QStringLiteral("mac.settings.images.key.save"));
    row->clearButton()->setObjectName(QStringLiteral("mac.settings.images.key.clear"));
    auto* rows = static_cast<QVBoxLayout*>(card()->layout());
    if (keyRow_ == nullptr) {
        addRow(row);
    } else {
        SecureFieldRow* old = keyRow_;
        // The new row takes the old one's position, which keeps it above the error line.
        rows->insertWidget(rows->indexOf(old), row);
        // The old row reports that it holds nothing as it leaves.
        delete old;
        // The replacement row starts without typed text. updateNow reads this flag after
        // buildKeyRow returns, so the test button already reflects the fresh row.
        hasUnsavedKey_ = false;
    }
    keyRow_ = row;
    keyIdentity_ = identity;
    applyLook(row);
}

void ImageGenerationSection::updateNow() {
    // Cleared before any work, so a change reported during this refresh queues another one instead
    // of being lost.
    updateQueued_ = false;
    const std::shared_ptr<ImageGenerationSettings> m = model_;
    // Has to precede buildKeyRow, which copies shown_ into the save and clear actions.
    shown_ = m->configuration();

    enabledRow_->toggle()->setChecked(m->enabled());
    const QString disclosure = text(m->disclosure());
    enabledRow_->label()->subtitle()->setText(disclosure);
    KitAccessibility::setLabel(enabledRow_->toggle(),
                               QStringLiteral("Enable image API, ") + disclosure);
    KitAccessibility::setValue(enabledRow_->toggle(),
                               m->enabled() ? QStringLiteral("On") : QStringLiteral("Off"));

    // Comes before the texts are written, because it replaces the model and version rows that the
    // next lines fill.
    if (builtProvider_ != m->provider()) {
        buildProviderRows();
    }
    showText(endpointRow_->field(), m->endpoint());
    showText(modelRow_->field(), m->model());
    if (apiVersionRow_ != nullptr) {
        showText(apiVersionRow_->field(), m->apiVersion());
    }

    buildKeyRow();
    const std::optional<std::string>& error = m->credentialError();
    // The line's wrapper is hidden together with the label, so that its margins take no space
    // while there is no error.
    keyErrorLine_->setVisible(error.has_value());
    keyError_->setVisible(error.has_value());
    keyError_->setText(error ? text(*error) : QString());

    const QString status = text(m->statusSummary());
    statusRow_->value()->setText(status);
    KitAccessibility::setLabel(statusRow_, QStringLiteral("Status: ") + status);

    const bool testing = m->isTestingConnection();
    testButton_->setTitle(testing ? QStringLiteral("Cancel test")
                                  : QStringLiteral("Test connection"));
    // A running test keeps the button enabled whatever the key field holds, so it can still be
    // pressed. Otherwise unsaved key text blocks the test even when canTestConnection is true.
    testButton_->setEnabled(testing || (m->canTestConnection() && !hasUnsavedKey_));
    const std::optional<std::string>& result = m->connectionTestText();
    testResult_->setVisible(result.has_value());
    testResult_->setText(result ? text(*result) : QString());

    // The key state is read again for each account while the section is on screen.
    if (const SettingsSectionPresence* presence = SettingsSectionPresence::of(this);
        presence != nullptr && presence->isPresent()) {
        // Unforced, so the frequent refreshes do not restart a lookup for an account that is
        // already recorded. Off screen this is skipped, and the presence callback forces a lookup
        // on return.
        refreshFor(m, *tasks_, KitEnvironment::executor(this), false);
    }
}

// Makes the same call whether the button reads "Test connection" or "Cancel test"; what a press
// does during a running test is up to the settings object. Without an executor nothing is started.
void ImageGenerationSection::pressTest() {
    if (Executor* executor = KitEnvironment::executor(this)) {
        spawn(*executor, runTest(model_));
    }
    // Shows the state reached so far without waiting for the queued refresh; later progress and
    // the result arrive through the observed properties.
    updateNow();
}

} // namespace orlune
