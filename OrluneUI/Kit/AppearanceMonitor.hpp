#pragma once

#include "OrluneUI/Kit/Appearance.hpp"

#include <QColor>
#include <QDBusConnection>
#include <QObject>
#include <cstdint>
#include <optional>

class QDBusPendingCallWatcher;
class QDBusVariant;

namespace orlune {

// The application's appearance setting.
enum class AppearancePreference {
    system,
    light,
    dark,
};

// Decides light or dark: the application's setting when it names one, else the desktop
// portal's org.freedesktop.appearance color-scheme (1 prefers dark, 2 prefers light), else the
// lightness of the palette's window colour. Reads the portal without blocking and follows its
// SettingChanged signal and palette changes; tells of every change. GUI thread.
class AppearanceMonitor final : public QObject {
    Q_OBJECT

public:
    // Asks the portal on `bus` (the session bus by default); until it answers, or when there is
    // no portal, the palette decides.
    explicit AppearanceMonitor(QDBusConnection bus = QDBusConnection::sessionBus(),
                               QObject* parent = nullptr);

    Appearance appearance() const { return appearance_; }
    void setPreference(AppearancePreference preference);
    AppearancePreference preference() const { return preference_; }
    // The portal's color-scheme, once read.
    std::optional<std::uint32_t> portalColorScheme() const { return portalScheme_; }

    static Appearance decide(AppearancePreference preference,
                             std::optional<std::uint32_t> portalScheme, const QColor& window);

Q_SIGNALS:
    void appearanceChanged(orlune::Appearance appearance);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private Q_SLOTS:
    void settingChanged(const QString& space, const QString& key, const QDBusVariant& value);

private:
    void readReply(QDBusPendingCallWatcher* watcher);
    void reevaluate();

    QDBusConnection bus_;
    AppearancePreference preference_ = AppearancePreference::system;
    std::optional<std::uint32_t> portalScheme_;
    Appearance appearance_ = Appearance::light;
};

} // namespace orlune
