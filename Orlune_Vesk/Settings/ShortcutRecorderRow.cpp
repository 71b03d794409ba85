/*
 * Builds the row's widgets once, then redraws them from the settings and the recorder through
 * refresh(). A click on the keycap starts the recorder, which hands a typed shortcut to capture();
 * that method tries it on the settings and answers with a refusal or with nullopt. Changes come
 * back by another path: observers on the settings and the recorder's change callback each call
 * refresh(), which reads all state afresh. The recorder may be null or go away before the row, so
 * it is checked before each use.
 */
#include "Orlune_Vesk/Settings/ShortcutRecorderRow.hpp"

#include "OrluneFeatures/Settings/GlobalHotkeySettings.hpp"
#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/SymbolView.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace orlune {
namespace {

// Shared by the refusal line and the status line, so the two match.
QFont lineFont() {
    return OrluneFonts::sans(12, QFont::DemiBold, TextStyle::body);
}

} // namespace

ShortcutRecorderRow::ShortcutRecorderRow(GlobalHotkeySettings& settings, HotKeyRecorder* recorder,
                                         QWidget* parent)
    : SettingsRowChrome(parent)
    , settings_(&settings)
    , recorder_(recorder) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(new SettingsRowLabel(
                       QStringLiteral("Shortcut"),
                       QStringLiteral("Click the keycap, then type a modified shortcut."), this),
                   1, Qt::AlignVCenter);
    keycap_ = new SettingsPushButton(QString(), false, nullptr, this);
    keycap_->setObjectName(QStringLiteral("mac.settings.shortcutKeycap"));
    // The recorder is looked up at click time: recorder_ is a QPointer and turns null if the
    // recorder is destroyed, which makes the click do nothing.
    keycap_->setAction([this] {
        if (recorder_) {
            recorder_->start([this](const RecordingShortcut& s) { return capture(s); });
        }
    });
    top->addWidget(keycap_, 0, Qt::AlignVCenter | Qt::AlignRight);
    column->addLayout(top);

    // The refusal's symbol and text sit in a widget of their own so that refresh() can hide both
    // with one call. The status row below is a bare layout because it stays visible.
    messageLine_ = new QWidget(this);
    auto* messageRow = new QHBoxLayout(messageLine_);
    messageRow->setContentsMargins(0, 0, 0, 0);
    messageRow->setSpacing(6);
    messageRow->addWidget(new SymbolView("exclamationmark.triangle.fill", 12, QFont::DemiBold,
                                         OrluneColors::danger, messageLine_),
                          0, Qt::AlignTop);
    message_ = new KitLabel(QString(), lineFont(), OrluneColors::danger, messageLine_);
    messageRow->addWidget(message_, 1);
    column->addWidget(messageLine_);

    auto* statusRow = new QHBoxLayout;
    statusRow->setContentsMargins(0, 0, 0, 0);
    statusRow->setSpacing(6);
    statusSymbol_ =
        new SymbolView("checkmark.circle.fill", 12, QFont::DemiBold, OrluneColors::accent, this);
    statusRow->addWidget(statusSymbol_, 0, Qt::AlignTop);
    status_ = new KitLabel(QString(), lineFont(), OrluneColors::accent, this);
    statusRow->addWidget(status_, 1);
    column->addLayout(statusRow);

    // The shortcut and its registration can change separately, for example when a pending
    // registration ends, so each has its own observer.
    observations_.push_back(
        settings.observe(GlobalHotkeySettings::Property::shortcut, [this] { refresh(); }));
    observations_.push_back(
        settings.observe(GlobalHotkeySettings::Property::registration, [this] { refresh(); }));
    if (recorder_) {
        recorder_->setOnChange([this] { refresh(); });
    }
    // Must come last: it writes to the keycap, message and status widgets created above, and gives
    // the keycap its first title.
    refresh();
}

// The recorder's change callback captures this row, so it is removed before the row goes; a
// recorder that lives on would otherwise call into a destroyed object.
ShortcutRecorderRow::~ShortcutRecorderRow() {
    if (recorder_) {
        recorder_->setOnChange(nullptr);
    }
}

QString ShortcutRecorderRow::statusText(const GlobalHotkeySettings& settings) {
    const HotkeyRegistrationStatus& status = settings.registration();
    switch (status.kind()) {
    case HotkeyRegistrationStatus::Kind::disabled:
        return QStringLiteral("Off");
    case HotkeyRegistrationStatus::Kind::pending:
        return QStringLiteral("Registering\u2026");
    case HotkeyRegistrationStatus::Kind::registered:
        return QStringLiteral("Ready in every app");
    case HotkeyRegistrationStatus::Kind::failed:
        return QString::fromStdString(status.message());
    }
    // Reached only by a value outside the four kinds. With no default case, compilers can warn
    // when a new kind is not handled.
    return {};
}

// Tries the shortcut on the settings and reads the registration straight afterwards. A returned
// string means refused, nullopt means accepted. A registration still pending at that moment counts
// as accepted; if it fails later, only the status line shows it, through the registration
// observer.
HotKeyRecorder::Refusal ShortcutRecorderRow::capture(const RecordingShortcut& shortcut) {
    const RecordingShortcut previous = settings_->shortcut();
    if (!settings_->updateShortcut(shortcut)) {
        return std::string();
    }
    // Copied before the rollback below, since putting the old shortcut back may change the
    // registration and the reason to return would be lost.
    const HotkeyRegistrationStatus status = settings_->registration();
    // Recording the current shortcut again skips the rollback even when its registration failed,
    // because there is no different shortcut to go back to.
    if (shortcut != previous && status.kind() == HotkeyRegistrationStatus::Kind::failed) {
        // The desktop refused the new grab: the working shortcut goes back in place (stored and
        // registered again), and the capture goes on without its grab.
        settings_->updateShortcut(previous);
        if (recorder_ && recorder_->grab().pause) {
            recorder_->grab().pause();
        }
        return status.message();
    }
    return std::nullopt;
}

void ShortcutRecorderRow::refresh() {
    const bool capturing = recorder_ && recorder_->isCapturing();
    keycap_->setTitle(capturing ? QString::fromUtf8(kCapturingTitle)
                                : QString::fromStdString(settings_->shortcut().displayText()));
    KitAccessibility::setLabel(keycap_, QStringLiteral("Record global dictation shortcut"));
    // The accessible value stays the stored shortcut during a capture, while the visible title
    // switches to the prompt.
    KitAccessibility::setValue(keycap_,
                               QString::fromStdString(settings_->shortcut().displayText()));
    const std::optional<std::string> message =
        recorder_ ? recorder_->message() : std::optional<std::string>();
    messageLine_->setVisible(message.has_value());
    message_->setText(QString::fromStdString(message.value_or(std::string())));

    // Only a failed registration changes the look; disabled, pending and registered share the
    // checkmark and the accent colour and differ in text alone.
    const bool failed = settings_->registration().kind() == HotkeyRegistrationStatus::Kind::failed;
    const QString text = statusText(*settings_);
    statusSymbol_->setSymbol(failed ? "exclamationmark.triangle.fill" : "checkmark.circle.fill");
    statusSymbol_->setColor(failed ? OrluneColors::danger : OrluneColors::accent);
    status_->setColor(failed ? OrluneColors::danger : OrluneColors::accent);
    status_->setText(text);
    // For a registered shortcut this reads "Shortcut status: Ready in every app".
    KitAccessibility::setLabel(status_, QStringLiteral("Shortcut status: ") + text);
}

} // namespace orlune
