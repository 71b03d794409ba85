#include "OrluneUI/Kit/MotionPreference.hpp"

// GIO names a struct member "signals", which Qt defines as a keyword macro.
#undef signals
#include "Core/Paths/SmallFile.hpp"

#include <gio/gio.h>

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QStandardPaths>

namespace orlune {
namespace {
constexpr const char* kSchema = "org.gnome.desktop.interface";
constexpr const char* kKey = "enable-animations";

// The files other desktops keep their animation switch in, under the configuration folder.
const QStringList& settingFiles() {
    static const QStringList files{QStringLiteral("kdeglobals"),
                                   QStringLiteral("gtk-3.0/settings.ini"),
                                   QStringLiteral("gtk-4.0/settings.ini")};
    return files;
}

bool falseText(const QString& value) {
    const QString v = value.trimmed().toLower();
    return v == QLatin1String("0") || v == QLatin1String("false") || v == QLatin1String("no");
}

// A value of an ini-style file ("[section]" lines, "key=value" lines), read whole each time.
std::optional<QString> iniValue(const QString& path, QStringView section, QStringView key) {
    const SmallFile file =
        SmallFile::read(path.toStdString(), {.maximumBytes = 1 << 20, .followLinks = true});
    if (!file.ok()) {
        return std::nullopt;
    }
    bool inSection = false;
    const QString text =
        QString::fromUtf8(file.bytes.data(), static_cast<qsizetype>(file.bytes.size()));
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inSection = line.endsWith(QLatin1Char(']')) && line.size() == section.size() + 2 &&
                        line.mid(1, section.size()) == section;
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (inSection && equals > 0 && line.left(equals).trimmed() == key) {
            return line.mid(equals + 1).trimmed().toString();
        }
    }
    return std::nullopt;
}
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
    config_ = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    watchFiles();
    current_ = reduceMotion();
}

void MotionPreference::watchFiles() {
    if (config_.isEmpty()) {
        return;
    }
    if (watcher_ == nullptr) {
        watcher_ = new QFileSystemWatcher(this);
        // A file written anew (an editor or a settings tool replacing it) drops out of the
        // watch; the folders' changes bring it back.
        connect(watcher_, &QFileSystemWatcher::fileChanged, this, [this] {
            watchFiles();
            reevaluate();
        });
        connect(watcher_, &QFileSystemWatcher::directoryChanged, this, [this] {
            watchFiles();
            reevaluate();
        });
    }
    for (const QString& name : settingFiles()) {
        const QString path = config_ + QLatin1Char('/') + name;
        const QString folder = QFileInfo(path).absolutePath();
        if (QFileInfo::exists(folder) && !watcher_->directories().contains(folder)) {
            watcher_->addPath(folder);
        }
        if (QFileInfo::exists(path) && !watcher_->files().contains(path)) {
            watcher_->addPath(path);
        }
    }
}

bool MotionPreference::filesReduce() const {
    if (config_.isEmpty()) {
        return false;
    }
    if (const auto factor =
            iniValue(config_ + QStringLiteral("/kdeglobals"), u"KDE", u"AnimationDurationFactor")) {
        bool number = false;
        if (factor->toDouble(&number) == 0.0 && number) {
            return true;
        }
    }
    for (const char* gtk : {"/gtk-3.0/settings.ini", "/gtk-4.0/settings.ini"}) {
        if (const auto enabled =
                iniValue(config_ + QLatin1String(gtk), u"Settings", u"gtk-enable-animations");
            enabled && falseText(*enabled)) {
            return true;
        }
    }
    return false;
}

MotionPreference::~MotionPreference() {
    if (settings_ != nullptr) {
        g_signal_handler_disconnect(settings_, handler_);
        g_object_unref(settings_);
    }
}

bool MotionPreference::desktopReduces() const {
    return (settings_ != nullptr && !g_settings_get_boolean(settings_, kKey)) || filesReduce();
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
