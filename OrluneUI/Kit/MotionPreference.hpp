#pragma once

#include <QObject>
#include <optional>

struct _GSettings;

namespace orlune {

// Whether to reduce motion: an override when set, else the desktop's GSettings
// org.gnome.desktop.interface enable-animations (off means reduce), else no. Follows changes of
// the setting (delivered through the GLib main loop Qt runs on) and tells of every change.
// GUI thread.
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
    void reevaluate();

    _GSettings* settings_ = nullptr;
    unsigned long handler_ = 0;
    std::optional<bool> override_;
    bool current_ = false;
};

} // namespace orlune
