/*
 * Shows a connection test whose whole state lives in a shared settings model. A click on Test
 * passes through startTest(), which spawns the model's test on the executor of the widget's
 * environment. The row never sets its own state from a click: observers on the model call
 * refresh(), which swaps the Test button for the progress mark and Cancel, and shows the outcome.
 * Cancel and leave() both reset the model's connection. A null model is allowed and gives a row
 * whose Test button is disabled.
 */
#include "Orlune_Vesk/Settings/TranscriptionConnectionTestRow.hpp"

#include "Core/Async/Handle.hpp"
#include "OrluneFeatures/OnlineSettings/OnlineTranscriptionSettings.hpp"
#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "OrluneUI/Kit/KitPainting.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/SymbolView.hpp"
#include "Orlune_Vesk/Settings/SettingsRowKit.hpp"
#include "Orlune_Vesk/Settings/SettingsText.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace orlune {
namespace {

// The small indeterminate progress mark shown while a test runs.
class SmallProgress final : public QWidget {
public:
    explicit SmallProgress(QWidget* parent)
        : QWidget(parent) {
        setFixedSize(18, 18);
        KitAccessibility::setRole(this, QAccessible::ProgressBar);
        KitAccessibility::setLabel(
            this, QString::fromUtf8(TranscriptionConnectionTestRow::kProgressLabel));
    }

protected:
    // The spinner's position is read from KitPainting::spinnerTurns() at each paint, so the widget
    // stores no animation state. The colour is resolved here too, so a repaint picks up a changed
    // appearance.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        KitPainting::drawSpinner(
            p, QRectF(rect()).center(), 7,
            OrluneColors::textSecondary.resolve(KitEnvironment::appearance(this)),
            KitPainting::spinnerTurns());
    }
};

} // namespace

TranscriptionConnectionTestRow::TranscriptionConnectionTestRow(
    std::shared_ptr<OnlineTranscriptionSettings> model, const QString& identifierPrefix,
    QWidget* parent)
    : QWidget(parent)
    , model_(std::move(model)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(12);
    auto* title = new KitLabel(QStringLiteral("Test connection"),
                               OrluneFonts::sans(15, QFont::DemiBold, TextStyle::body),
                               OrluneColors::textPrimary, this);
    top->addWidget(title, 1, Qt::AlignVCenter);
    top->addSpacing(12);
    test_ = new SettingsPushButton(
        QStringLiteral("Test"), false, [this] { startTest(); }, this);
    // The prefix is given without a trailing dot: "a.b" yields "a.b.transcriptionTestConnection".
    test_->setObjectName(identifierPrefix + QStringLiteral(".transcriptionTestConnection"));
    top->addWidget(test_, 0, Qt::AlignVCenter | Qt::AlignRight);
    // The progress mark and Cancel share the top row with the Test button; refresh() shows either
    // Test or these two, never all three.
    progress_ = new SmallProgress(this);
    top->addWidget(progress_, 0, Qt::AlignVCenter | Qt::AlignRight);
    // Only resets the connection and leaves the widgets alone; the row follows once the model
    // reports the change to its observers.
    cancel_ = new SettingsPushButton(
        QStringLiteral("Cancel"), false,
        [this] {
            if (model_) {
                model_->connection()->reset();
            }
        },
        this);
    cancel_->setObjectName(identifierPrefix + QStringLiteral(".transcriptionCancelTest"));
    top->addWidget(cancel_, 0, Qt::AlignVCenter | Qt::AlignRight);
    column->addLayout(top);

    explanation_ = new KitLabel(settingsText(TranscriptionAPIConnectionTest::kExplanation),
                                OrluneFonts::sans(13, QFont::Normal, TextStyle::body),
                                OrluneColors::textSecondary, this);
    column->addWidget(explanation_);

    // Groups symbol and text so that they hide together, and carries the outcome's accessible
    // label for both.
    resultLine_ = new QWidget(this);
    resultLine_->setObjectName(identifierPrefix + QStringLiteral(".transcriptionTestResult"));
    auto* line = new QHBoxLayout(resultLine_);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    resultSymbol_ = new SymbolView("checkmark.circle.fill", 13, QFont::DemiBold,
                                   OrluneColors::accent, resultLine_);
    line->addWidget(resultSymbol_, 0, Qt::AlignTop);
    result_ = new KitLabel(QString(), OrluneFonts::sans(13, QFont::DemiBold, TextStyle::body),
                           OrluneColors::accent, resultLine_);
    line->addWidget(result_, 1);
    column->addWidget(resultLine_);

    if (model_) {
        // Besides the connection itself, the list covers the credential state and the provider
        // fields, because refresh() asks the model again whether a test is possible. If that
        // answer comes to depend on a further property, add it here, or the Test button can stay
        // wrongly enabled or disabled until another change.
        for (const auto property : {OnlineTranscriptionSettings::Property::connection,
                                    OnlineTranscriptionSettings::Property::hasUnsavedCredential,
                                    OnlineTranscriptionSettings::Property::apiKeyConfigured,
                                    OnlineTranscriptionSettings::Property::isLoadingCredential,
                                    OnlineTranscriptionSettings::Property::isSavingCredential,
                                    OnlineTranscriptionSettings::Property::provider,
                                    OnlineTranscriptionSettings::Property::endpoint,
                                    OnlineTranscriptionSettings::Property::deployment,
                                    OnlineTranscriptionSettings::Property::apiVersion,
                                    OnlineTranscriptionSettings::Property::timeoutSeconds}) {
            observations_.push_back(model_->observe(property, [this] { refresh(); }));
        }
    }
    // Sets the first state, and is the only refresh a row without a model gets.
    refresh();
}

// Works on the model passed in, not on the row's own model_, and does the same reset as the Cancel
// button. A null model is ignored.
void TranscriptionConnectionTestRow::leave(
    const std::shared_ptr<OnlineTranscriptionSettings>& model) {
    if (model) {
        model->connection()->reset();
    }
}

void TranscriptionConnectionTestRow::refresh() {
    const bool testing = model_ && model_->isTestingConnection();
    test_->setVisible(!testing);
    // Set even while the button is hidden, so it has the right state when it shows again after a
    // test.
    test_->setEnabled(model_ && model_->canTestConnection());
    progress_->setVisible(testing);
    cancel_->setVisible(testing);

    // Without a model there is no outcome, so the result line stays hidden.
    const std::optional<TranscriptionAPIConnectionTest::Result> outcome =
        model_ ? model_->connectionResult() : std::nullopt;
    resultLine_->setVisible(outcome.has_value());
    // The accessible label is cleared along with hiding the line, so it does not keep the previous
    // outcome. The text of result_ is left as it was until the next outcome replaces it.
    if (!outcome) {
        KitAccessibility::setLabel(resultLine_, QString());
        return;
    }
    const bool connected = outcome->isConnected();
    const KitColor color = connected ? OrluneColors::accent : OrluneColors::danger;
    resultSymbol_->setSymbol(connected ? "checkmark.circle.fill" : "exclamationmark.triangle.fill");
    resultSymbol_->setColor(color);
    result_->setColor(color);
    // One string feeds both the visible text and the accessible label, so the two cannot differ.
    const QString message = settingsText(outcome->message());
    result_->setText(message);
    KitAccessibility::setLabel(resultLine_, message);
}

// Checks again at click time what refresh() used to enable the button, since the model may have
// changed in between. Without an executor there is nothing to run the test on, and the click does
// nothing.
void TranscriptionConnectionTestRow::startTest() {
    Executor* executor = KitEnvironment::executor(this);
    if (!model_ || executor == nullptr || !model_->canTestConnection()) {
        return;
    }
    // The row keeps nothing of the spawned task: progress and outcome return through the model's
    // observers, and cancelling goes through the model's connection.
    spawn(*executor, model_->testConnection());
}

} // namespace orlune
