#include "Orlune_Vesk/Permissions/PrivacySettings.hpp"

#include "Core/Log/OrluneLog.hpp"
#include "Orlune_Vesk/Permissions/SoundSettings.hpp"

namespace orlune {

PrivacySettings PrivacySettings::desktop() {
    return {
        .actionTitle = [](DictationPermission permission) -> std::optional<std::string> {
            if (permission == DictationPermission::microphoneDenied && SoundSettings::find()) {
                return "Open Sound Settings";
            }
            return std::nullopt;
        },
        .open =
            [](DictationPermission permission) {
                if (permission == DictationPermission::microphoneDenied) {
                    SoundSettings::open();
                    return;
                }
                OrluneLog::permissions().error("Nothing opens for this permission here");
            },
    };
}

PrivacySettings PrivacySettings::none() {
    return {
        .actionTitle = [](DictationPermission) -> std::optional<std::string> {
            return std::nullopt;
        },
        .open = [](DictationPermission) {},
    };
}

} // namespace orlune
