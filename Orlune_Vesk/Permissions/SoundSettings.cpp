#include "Orlune_Vesk/Permissions/SoundSettings.hpp"

#include "Core/Base/CHandle.hpp"
#include "Core/Log/OrluneLog.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <cstdlib>

namespace orlune {

namespace {

void freeAppList(GList* list) {
    g_list_free_full(list, g_object_unref);
}

using AppList = CHandle<GList, freeAppList>;
using ErrorPtr = CHandle<GError, g_error_free>;

bool contains(const std::vector<std::string>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

const std::vector<SoundSettings::Entry>& SoundSettings::entries() {
    static const std::vector<Entry> known{
        {"gnome-sound-panel.desktop", "GNOME"},
        {"kcm_pulseaudio.desktop", "KDE"},
        {"cinnamon-settings-sound.desktop", "X-Cinnamon"},
        {"mate-volume-control.desktop", "MATE"},
        {"pavucontrol-qt.desktop", "LXQt"},
        {"org.pulseaudio.pavucontrol.desktop", ""},
        {"pavucontrol.desktop", ""},
        {"com.saivert.pwvucontrol.desktop", ""},
    };
    return known;
}

std::optional<std::string> SoundSettings::choose(const std::vector<std::string>& installed,
                                                 const std::vector<std::string>& currentDesktops) {
    for (const bool ownDesktop : {true, false}) {
        for (const Entry& entry : entries()) {
            const bool fits =
                ownDesktop ? !entry.desktop.empty() && contains(currentDesktops, entry.desktop)
                           : entry.desktop.empty();
            if (fits && contains(installed, entry.desktopId)) {
                return std::string(entry.desktopId);
            }
        }
    }
    return std::nullopt;
}

std::vector<std::string> SoundSettings::currentDesktops() {
    std::vector<std::string> names;
    const char* value = std::getenv("XDG_CURRENT_DESKTOP");
    if (value == nullptr) {
        return names;
    }
    const std::string_view all(value);
    std::size_t start = 0;
    while (start <= all.size()) {
        const std::size_t end = std::min(all.find(':', start), all.size());
        if (end > start) {
            names.emplace_back(all.substr(start, end - start));
        }
        start = end + 1;
    }
    return names;
}

std::optional<std::string> SoundSettings::find() {
    // Every registered application, those hidden from menus too (GNOME's panels are).
    const AppList apps(g_app_info_get_all());
    std::vector<std::string> installed;
    for (GList* item = apps.get(); item != nullptr; item = item->next) {
        if (const char* id = g_app_info_get_id(G_APP_INFO(item->data))) {
            installed.emplace_back(id);
        }
    }
    return choose(installed, currentDesktops());
}

bool SoundSettings::open() {
    const std::optional<std::string> id = find();
    if (!id) {
        OrluneLog::permissions().error("No sound settings are installed to open");
        return false;
    }
    const AppList apps(g_app_info_get_all());
    for (GList* item = apps.get(); item != nullptr; item = item->next) {
        GAppInfo* app = G_APP_INFO(item->data);
        const char* appId = g_app_info_get_id(app);
        if (appId == nullptr || *id != appId) {
            continue;
        }
        GError* raw = nullptr;
        const bool launched = g_app_info_launch(app, nullptr, nullptr, &raw) != 0;
        const ErrorPtr error(raw);
        if (!launched) {
            OrluneLog::permissions().error("Could not open the sound settings (" + *id +
                                           "): " + (error ? error->message : "unknown error"));
        }
        return launched;
    }
    return false;
}

} // namespace orlune
