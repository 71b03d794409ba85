#include "OrluneUI/Kit/MotionPreference.hpp"

// GIO names a struct member "signals", which Qt defines as a keyword macro.
#undef signals
#include <gio/gio.h>

namespace orlune {
namespace {
constexpr const char* kSchema = "org.gnome.desktop.interface";
constexpr const char* kKey = "enable-animations";
} // namespace

MotionPreference::MotionPreference(QObject* parent)
    : QObject(parent) {
    // g_settings_new aborts on a missing schema: look it up first.
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema =
        source != nullptr ? g_settings_schema_source_lookup(source, kSchema, TRUE) : nullptr;
    if (schema != nullptr) {
        if (g_settings_schema_has_key(schema, kKey)) {
            settings_ = g_settings_new_full(schema, nullptr, nullptr);
            handler_ = g_signal_connect(settings_, "changed::enable-animations",
                                        G_CALLBACK(&MotionPreference::onChanged), this);
        }
        g_settings_schema_unref(schema);
    }
    current_ = reduceMotion();
}

MotionPreference::~MotionPreference() {
    if (settings_ != nullptr) {
        g_signal_handler_disconnect(settings_, handler_);
        g_object_unref(settings_);
    }
}

bool MotionPreference::desktopReduces() const {
    return settings_ != nullptr && !g_settings_get_boolean(settings_, kKey);
}

bool MotionPreference::reduceMotion() const {
    return override_ ? *override_ : desktopReduces();
}

void MotionPreference::setOverride(std::optional<bool> reduceMotion) {
    override_ = reduceMotion;
    reevaluate();
}

void MotionPreference::onChanged(_GSettings*, char*, void* self) {
    static_cast<MotionPreference*>(self)->reevaluate();
}

void MotionPreference::reevaluate() {
    const bool next = reduceMotion();
    if (next == current_) {
        return;
    }
    current_ = next;
    Q_EMIT reduceMotionChanged(next);
}

} // namespace orlune
