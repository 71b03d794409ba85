#pragma once

#include <QObject>
#include <QString>
#include <optional>

class QFileSystemWatcher;
struct _GSettings;

namespace orlune {

// Whether to reduce motion: an override when set, else whether any desktop setting of this user
// turns animations off: GNOME's GSettings org.gnome.desktop.interface enable-animations, KDE's
// AnimationDurationFactor of 0 in kdeglobals, or gtk-enable-animations off in GTK's
// settings.ini (which Xfce, Cinnamon and MATE write); else no. Follows changes of each (GSettings
// through the GLib main loop Qt runs on, the files as they are written) and tells of every
// change. GUI thread.
class MotionPreference final : public QObject {
    Q_OBJECT

public:
    explicit MotionPreference(QObject* parent = nullptr);
    ~MotionPreference() override;

    bool reduceMotion() const;
    void setOverride(std::optional<bool> reduceMotion);
    // Whether the desktop setting exists on this machine.
    bool hasDesktopSetting() const { return settings_ != nullptr; }

Q_SIGNALS:
    void reduceMotionChanged(bool reduceMotion);

private:
    static void onChanged(_GSettings* settings, char* key, void* self);
    bool desktopReduces() const;
    bool filesReduce() const;
    void watchFiles();
    void reevaluate();

    _GSettings* settings_ = nullptr;
    // The user's configuration folder, where kdeglobals and gtk-*/settings.ini live.
    QString config_;
    QFileSystemWatcher* watcher_ = nullptr;
    unsigned long handler_ = 0;
    std::optional<bool> override_;
    bool current_ = false;
};

} // namespace orlune
