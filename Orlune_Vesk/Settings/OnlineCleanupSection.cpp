#include "Orlune_Vesk/Settings/OnlineCleanupSection.hpp"

#include "Core/Async/Sleep.hpp"
#include "Core/Base/RawEnum.hpp"
#include "OrluneUI/Kit/FocusRing.hpp"
#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitButton.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "OrluneUI/Kit/KitPainting.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/OrluneRadius.hpp"
#include "OrluneUI/Kit/OrluneSymbols.hpp"
#include "OrluneUI/Kit/PlatformLook.hpp"
#include "OrluneUI/Kit/SymbolView.hpp"
#include "Orlune_Vesk/Settings/ImportCredentialsRow.hpp"
#include "Orlune_Vesk/Settings/SecureFieldRow.hpp"
#include "Orlune_Vesk/Settings/SettingsRowKit.hpp"
#include "Orlune_Vesk/Settings/SettingsSectionPresence.hpp"
#include "Orlune_Vesk/Settings/SettingsText.hpp"
#include "Orlune_Vesk/Settings/TestConnectionRow.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <chrono>
#include <cmath>

namespace orlune {
namespace {

constexpr const char* kEndpointID = "mac.settings.onlineEndpoint";

QFont noteFont() {
    return OrluneFonts::sans(13, QFont::Normal, TextStyle::body);
}

// A symbol and a text that wraps and keeps its full height.
QWidget* symbolLine(const KitColor& color, KitLabel** text, QWidget* parent) {
    auto* row = new SettingsRowChrome(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(16, 16, 16, 16);
    line->setSpacing(6);
    line->addWidget(new SymbolView("exclamationmark.triangle", 13, QFont::Normal, color, row), 0,
                    Qt::AlignTop);
    *text = new KitLabel(QString(), noteFont(), color, row);
    line->addWidget(*text, 1);
    return row;
}

Task<bool> answerFalse() {
    co_return false;
}

Task<bool> saveKey(const std::weak_ptr<OnlineCleanupSettings>& weak, std::optional<std::string> key,
                   const PolishingAPIConfiguration& configuration) {
    const std::shared_ptr<OnlineCleanupSettings> model = weak.lock();
    if (!model) {
        return answerFalse();
    }
    return model->saveAPIKey(std::move(key), configuration);
}

} // namespace

// The re-read of the key state while the section is on screen: one task at a time, keyed by the
// credential account, started 0.3 s after the key last changed. Shared with the presence's
// callbacks, which may run while the section is being destroyed.
struct OnlineCleanupSection::Refresh {
    std::weak_ptr<OnlineCleanupSettings> model;
    Executor* executor = nullptr;
    bool present = false;
    // The key of the running (or last) task; outer none: no task yet.
    std::optional<std::optional<std::string>> key;
    Handle<void> task;

    void start(const std::optional<std::string>& account) {
        task.cancel();
        key = account;
        if (executor != nullptr) {
            task = spawn(*executor, afterPause(model));
        }
    }
    // Restarts only when the key moved on.
    void follow(const std::optional<std::string>& account) {
        if (present && (!key || *key != account)) {
            start(account);
        }
    }
    void stop() {
        present = false;
        key.reset();
        task.cancel();
    }

    static Task<void> afterPause(std::weak_ptr<OnlineCleanupSettings> weak) {
        co_await sleepFor(std::chrono::milliseconds(300));
        std::shared_ptr<OnlineCleanupSettings> model = weak.lock();
        if (!model) {
            co_return;
        }
        Task<void> refresh = model->refreshCredentialState();
        model.reset();
        co_await std::move(refresh);
    }
};

// One place in the group's column: the row shown there, if any. Hidden while empty.
struct OnlineCleanupSection::Row {
    QWidget* slot = nullptr;
    QVBoxLayout* layout = nullptr;
    QWidget* widget = nullptr;
};

OnlineCleanupSection::OnlineCleanupSection(std::shared_ptr<OnlineCleanupSettings> model,
                                           QWidget* parent, Presenter presenter)
    : QWidget(parent)
    , model_(std::move(model))
    , presenter_(presenter ? std::move(presenter)
                           : Presenter(&CredentialsImportPanel::presentCredentialsImportPanel))
    , refresh_(std::make_shared<Refresh>())
    , shown_(model_->configuration()) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    group_ = new SettingsGroup(QStringLiteral("API polishing"), this);
    column->addWidget(group_);

    const auto slot = [this]() -> Row* {
        auto row = std::make_unique<Row>();
        row->slot = new QWidget(group_->card());
        row->layout = new QVBoxLayout(row->slot);
        row->layout->setContentsMargins(0, 0, 0, 0);
        row->layout->setSpacing(0);
        row->slot->hide();
        group_->addRow(row->slot);
        rows_.push_back(std::move(row));
        return rows_.back().get();
    };
    providerSlot_ = slot();
    notesSlot_ = slot();
    importSlot_ = slot();
    endpointSlot_ = slot();
    modelSlot_ = slot();
    keySlot_ = slot();
    connectionSlot_ = slot();
    warningSlot_ = slot();
    errorSlot_ = slot();
    statusSlot_ = slot();
    testSlot_ = slot();

    // The rows every provider shows, filled in place.
    notesRow_ = new SettingsRowChrome;
    {
        auto* notes = new QVBoxLayout(notesRow_);
        notes->setContentsMargins(16, 16, 16, 16);
        notes->setSpacing(8);
        disclosureText_ = new KitLabel(settingsText(OnlineCleanupSettings::disclosure), noteFont(),
                                       OrluneColors::textSecondary, notesRow_);
        notes->addWidget(disclosureText_);
        providerNote_ = new KitLabel(QString(), noteFont(), OrluneColors::textSecondary, notesRow_);
        notes->addWidget(providerNote_);
    }
    replace(*notesSlot_, notesRow_);
    warningRow_ = symbolLine(OrluneColors::textSecondary, &warningText_, nullptr);
    replace(*warningSlot_, warningRow_);
    errorRow_ = symbolLine(OrluneColors::danger, &errorText_, nullptr);
    replace(*errorSlot_, errorRow_);
    statusRow_ = new SettingsValueRow(QStringLiteral("Status"), QString());
    replace(*statusSlot_, statusRow_);
    testRow_ = new TestConnectionRow(TestConnectionRow::Inputs{});
    testRow_->setObjectName(QStringLiteral("api-polishing-test"));
    testRow_->testButton()->setObjectName(QStringLiteral("mac.settings.polishing.test"));
    replace(*testSlot_, testRow_);

    refresh_->model = model_;
    new SettingsSectionPresence(
        this,
        [this, refresh = refresh_] {
            refresh->executor = KitEnvironment::executor(this);
            refresh->present = true;
            refresh->start(model_->credentialAccount());
        },
        // May run from the destruction: the shared state only.
        [refresh = refresh_] { refresh->stop(); });

    subscriptions_.push_back(model_->observeChanges([this] {
        // The key row follows at once, so a Save pressed before the next turn stores the key
        // under the endpoint on screen.
        syncKeyRow();
        scheduleUpdate();
    }));
    showModel();
}

OnlineCleanupSection::~OnlineCleanupSection() {
    subscriptions_.clear();
    refresh_->stop();
}

QString OnlineCleanupSection::timeoutText(double seconds) {
    const QLocale locale;
    const QString value = seconds == std::floor(seconds)
                              ? locale.toString(static_cast<qlonglong>(seconds))
                              : locale.toString(seconds, 'g', 6);
    return QStringLiteral("Timeout: ") + value + QStringLiteral(" seconds");
}

void OnlineCleanupSection::replace(Row& row, QWidget* widget) {
    if (row.widget != nullptr && row.widget != widget) {
        // Out of the tree at once (a look-up by identifier no longer finds it), deleted once the
        // event that led here has finished with it.
        row.widget->hide();
        row.widget->setParent(nullptr);
        row.widget->deleteLater();
    }
    row.widget = widget;
    if (widget != nullptr) {
        widget->setParent(row.slot);
        row.layout->addWidget(widget);
        widget->show();
    }
    row.slot->setVisible(widget != nullptr);
}

std::vector<QWidget*> OnlineCleanupSection::shownRows() const {
    std::vector<QWidget*> shown;
    for (const std::unique_ptr<Row>& row : rows_) {
        if (row->widget != nullptr && !row->slot->isHidden()) {
            shown.push_back(row->widget);
        }
    }
    return shown;
}

void OnlineCleanupSection::scheduleUpdate() {
    if (updateQueued_) {
        return;
    }
    updateQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (updateQueued_) {
                showModel();
            }
        },
        Qt::QueuedConnection);
}

SettingsTextFieldRow* OnlineCleanupSection::makeEndpointRow(QWidget* parent) {
    std::shared_ptr<OnlineCleanupSettings> model = model_;
    auto* row = new SettingsTextFieldRow(
        QStringLiteral("Endpoint"), QString::fromStdString(model->endpointPlaceholder()),
        Binding<std::string>{[model] { return model->endpoint(); },
                             [model](const std::string& value) { model->setEndpoint(value); }},
        parent);
    row->field()->setObjectName(QString::fromUtf8(kEndpointID));
    return row;
}

void OnlineCleanupSection::buildProviderRows() {
    const PolishingProvider provider = model_->provider();
    builtProvider_ = provider;
    std::shared_ptr<OnlineCleanupSettings> model = model_;

    const bool pickerHadFocus =
        providerSlot_->widget != nullptr && providerSlot_->widget->isAncestorOf(focusWidget());
    std::vector<SettingsPickerRow::Option> options;
    for (const PolishingProvider p : allCases<PolishingProvider>()) {
        options.push_back({std::string(rawValue(p)), settingsText(displayName(p))});
    }
    auto* picker = new SettingsPickerRow(
        QStringLiteral("Provider"), std::string(rawValue(provider)), std::move(options),
        [model](const std::string& id) {
            if (const std::optional<PolishingProvider> chosen = fromRaw<PolishingProvider>(id)) {
                model->setProvider(*chosen);
            }
        });
    picker->picker()->setObjectName(QStringLiteral("mac.settings.polishingProvider"));
    replace(*providerSlot_, picker);
    if (pickerHadFocus) {
        picker->picker()->setFocus(Qt::OtherFocusReason);
    }

    const bool azure = provider == PolishingProvider::azureOpenAI;
    if (azure) {
        importRow_ =
            new ImportCredentialsRow(model_->lastImportResult(), [this] { pickCredentialsFile(); });
        importRow_->button()->setObjectName(
            QStringLiteral("mac.settings.polishing.importCredentials"));
        replace(*importSlot_, importRow_);
    } else {
        importRow_ = nullptr;
        replace(*importSlot_, nullptr);
    }

    endpointRow_ = nullptr;
    if (model_->usesCustomEndpoint()) {
        endpointRow_ = makeEndpointRow(nullptr);
        replace(*endpointSlot_, endpointRow_);
    } else {
        replace(*endpointSlot_, nullptr);
    }

    modelRow_ = new SettingsTextFieldRow(
        azure ? QStringLiteral("Deployment") : QStringLiteral("Model"),
        QString::fromStdString(model_->modelPlaceholder()),
        Binding<std::string>{[model] { return model->deployment(); },
                             [model](const std::string& value) { model->setDeployment(value); }});
    modelRow_->field()->setObjectName(QStringLiteral("mac.settings.onlineDeployment"));
    replace(*modelSlot_, modelRow_);

    // Keyed by provider: another provider shows it collapsed.
    buildConnectionRow(false);
}

void OnlineCleanupSection::buildConnectionRow(bool expanded) {
    const PolishingProvider provider = model_->provider();
    std::shared_ptr<OnlineCleanupSettings> model = model_;
    auto* row = new SettingsRowChrome;
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(0);
    auto* toggle =
        new SettingsDisclosureButton(QStringLiteral("Connection settings"),
                                     {OrluneFonts::sans(14, QFont::DemiBold, TextStyle::body),
                                      OrluneColors::info, OrluneColors::info},
                                     row);
    toggle->setObjectName(QStringLiteral("mac.settings.polishing.connectionSettings"));
    toggle->setChecked(expanded);
    column->addWidget(toggle);
    auto* body = new QWidget(row);
    auto* inner = new QVBoxLayout(body);
    inner->setContentsMargins(0, 0, 0, 4);
    inner->setSpacing(0);
    const auto flush = [](SettingsRowChrome* r) {
        r->layout()->setContentsMargins(0, 12, 0, 0);
        return r;
    };
    if (!model_->usesCustomEndpoint()) {
        endpointRow_ = makeEndpointRow(body);
        inner->addWidget(flush(endpointRow_));
    }
    apiVersionRow_ = nullptr;
    if (provider == PolishingProvider::azureOpenAI) {
        apiVersionRow_ = new SettingsTextFieldRow(
            QStringLiteral("API version"), QStringLiteral("2025-04-01-preview"),
            Binding<std::string>{
                [model] { return model->apiVersion(); },
                [model](const std::string& value) { model->setApiVersion(value); }},
            body);
        apiVersionRow_->field()->setObjectName(QStringLiteral("mac.settings.polishing.apiVersion"));
        inner->addWidget(flush(apiVersionRow_));
    }
    auto* stepperLine = new QHBoxLayout;
    stepperLine->setContentsMargins(0, 12, 0, 0);
    stepperLabel_ = new KitLabel(QString(), noteFont(), OrluneColors::textPrimary, body);
    stepperLine->addWidget(stepperLabel_, 1, Qt::AlignVCenter);
    stepper_ = new QSpinBox(body);
    stepper_->setObjectName(QStringLiteral("mac.settings.polishing.timeout"));
    stepper_->setRange(5, 120);
    stepper_->setSingleStep(1);
    stepper_->setFont(noteFont());
    stepper_->setKeyboardTracking(false);
    new FocusRing(stepper_, OrluneRadius::sm);
    connect(stepper_, &QSpinBox::valueChanged, this,
            [model](int value) { model->setTimeoutSeconds(static_cast<double>(value)); });
    stepperLine->addWidget(stepper_, 0, Qt::AlignVCenter | Qt::AlignRight);
    inner->addLayout(stepperLine);
    column->addWidget(body);
    body->setVisible(expanded);
    connect(toggle, &QAbstractButton::toggled, body, &QWidget::setVisible);
    connectionRow_ = row;
    disclosure_ = toggle;
    connectionBody_ = body;
    replace(*connectionSlot_, row);
    updateConnectionRow();
}

void OnlineCleanupSection::updateConnectionRow() {
    const double seconds = model_->timeoutSeconds();
    const QString text = timeoutText(seconds);
    stepperLabel_->setText(text);
    stepper_->setAccessibleName(text);
    const QSignalBlocker quiet(stepper_);
    stepper_->setValue(static_cast<int>(std::lround(seconds)));
}

void OnlineCleanupSection::syncKeyRow() {
    const PolishingAPIConfiguration configuration = model_->configuration();
    const std::optional<std::string> account = model_->credentialAccount();
    const std::string key =
        account ? "account:" + *account : "provider:" + std::string(rawValue(model_->provider()));
    shown_ = configuration;
    const PolishingProvider provider = model_->provider();
    const bool optional = !requiresAPIKey(provider);
    std::weak_ptr<OnlineCleanupSettings> weak = model_;
    SecureFieldRow::Inputs inputs{
        optional ? QStringLiteral("API key (optional)") : QStringLiteral("API key"),
        QString::fromUtf8(kKeySubtitle),
        model_->apiKeyConfigured(),
        model_->isSavingCredential(),
        account.has_value(),
        [weak, configuration](std::string typed) {
            return saveKey(weak, std::optional<std::string>(std::move(typed)), configuration);
        },
        [weak, configuration] { return saveKey(weak, std::nullopt, configuration); },
        [](bool) {},
    };
    if (keyRow_ != nullptr && builtKeyRowKey_ == key) {
        keyRow_->update(std::move(inputs));
        return;
    }
    const bool hadFocus = keyRow_ != nullptr && keyRow_->isAncestorOf(focusWidget());
    builtKeyRowKey_ = key;
    keyRow_ = new SecureFieldRow(std::move(inputs));
    keyRow_->setObjectName(QStringLiteral("mac.settings.onlineAPIKey"));
    keyRow_->field()->setObjectName(QStringLiteral("mac.settings.onlineAPIKey.field"));
    keyRow_->saveButton()->setObjectName(QStringLiteral("mac.settings.onlineAPIKey.save"));
    keyRow_->clearButton()->setObjectName(QStringLiteral("mac.settings.onlineAPIKey.clear"));
    replace(*keySlot_, keyRow_);
    PlatformLook::applyToWidget(keyRow_->field(), KitEnvironment::appearance(this));
    orderFocus();
    if (hadFocus) {
        keyRow_->field()->setFocus(Qt::OtherFocusReason);
    }
}

bool OnlineCleanupSection::event(QEvent* event) {
    if (event->type() == KitEnvironment::changedEventType()) {
        applyLook();
    }
    return QWidget::event(event);
}

void OnlineCleanupSection::applyLook() {
    const Appearance appearance = KitEnvironment::appearance(this);
    for (QWidget* w : findChildren<QWidget*>()) {
        if (qobject_cast<QComboBox*>(w) != nullptr || qobject_cast<QLineEdit*>(w) != nullptr ||
            qobject_cast<QSpinBox*>(w) != nullptr) {
            PlatformLook::applyToWidget(w, appearance);
        }
    }
}

void OnlineCleanupSection::orderFocus() {
    QWidget* previous = nullptr;
    for (const std::unique_ptr<Row>& row : rows_) {
        if (row->widget == nullptr) {
            continue;
        }
        for (QWidget* w : row->widget->findChildren<QWidget*>()) {
            // A combo box's list and a field's completer are windows of their own: the Tab
            // order runs within one window only.
            if ((w->focusPolicy() & Qt::TabFocus) == 0 || w->focusProxy() != nullptr ||
                w->window() != row->widget->window()) {
                continue;
            }
            if (previous != nullptr) {
                QWidget::setTabOrder(previous, w);
            }
            previous = w;
        }
    }
}

void OnlineCleanupSection::showModel() {
    updateQueued_ = false;
    const QWidget* keyRowBefore = keyRow_;
    const bool rebuild = !builtProvider_ || *builtProvider_ != model_->provider();
    if (rebuild) {
        buildProviderRows();
    }
    const auto showText = [](SettingsTextFieldRow* row, const std::string& value,
                             const std::string& placeholder) {
        if (row == nullptr) {
            return;
        }
        const QString text = QString::fromStdString(value);
        // An edit in progress is the model's value already; only a change from elsewhere (an
        // import, a provider's profile) is written into the field.
        if (row->field()->text() != text) {
            row->field()->setText(text);
        }
        row->field()->setPlaceholderText(QString::fromStdString(placeholder));
    };
    showText(endpointRow_, model_->endpoint(), model_->endpointPlaceholder());
    showText(modelRow_, model_->deployment(), model_->modelPlaceholder());
    if (apiVersionRow_ != nullptr) {
        showText(apiVersionRow_, model_->apiVersion(), "2025-04-01-preview");
    }
    updateConnectionRow();

    const std::optional<std::string> note = model_->providerNote();
    providerNote_->setVisible(note.has_value());
    providerNote_->setText(note ? settingsText(*note) : QString());
    if (importRow_ != nullptr) {
        importRow_->update(model_->lastImportResult());
    }

    syncKeyRow();

    const std::optional<std::string> warning = model_->insecureConnectionWarning();
    warningText_->setText(warning ? settingsText(*warning) : QString());
    warningSlot_->slot->setVisible(warning.has_value());
    const std::optional<std::string>& error = model_->credentialError();
    errorText_->setText(error ? settingsText(*error) : QString());
    errorSlot_->slot->setVisible(error.has_value());
    statusRow_->value()->setText(settingsText(model_->statusSummary()));

    std::shared_ptr<OnlineCleanupSettings> model = model_;
    QPointer<OnlineCleanupSection> self(this);
    testRow_->update({model_->isTestingConnection(), model_->connectionResult(), [self, model] {
                          if (self == nullptr) {
                              return;
                          }
                          if (Executor* executor = KitEnvironment::executor(self)) {
                              spawn(*executor, model->testConnection());
                          }
                      }});

    refresh_->follow(model_->credentialAccount());
    if (rebuild || keyRow_ != keyRowBefore) {
        applyLook();
        orderFocus();
    }
}

void OnlineCleanupSection::pickCredentialsFile() {
    const std::optional<PickedCredentialsFile> picked = presenter_(window());
    if (!picked) {
        return;
    }
    if (Executor* executor = KitEnvironment::executor(this)) {
        spawn(*executor, model_->importCredentials(picked->text, picked->fileName));
    }
}

} // namespace orlune
