/*
 * Builds the profile key for one image provider: "x" gives "orlune.settings.images.x.profile".
 */
#include "OrluneFeatures/Settings/PreferenceKeys.hpp"

namespace orlune {

std::string PreferenceKeys::imageProfile(std::string_view providerRawValue) {
    return "orlune.settings.images." + std::string(providerRawValue) + ".profile";
}

} // namespace orlune
