#pragma once

#include "Cleanup/Providers/PolishingAPIConfiguration.hpp"
#include "Cleanup/Providers/PolishingProvider.hpp"
#include "Core/Services/SettingsStore.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orlune {

// One stored profile per online polishing provider: the endpoint, model (the deployment for
// Azure OpenAI), API version and time-out last entered for it, under
// "orlune.settings.polishing.providers.<provider>.<field>". A field never stored falls back to
// the provider's default; for Azure OpenAI the older single-provider keys
// ("orlune.settings.onlineCleanup.*") come first. A value over a shared store; main thread.
struct PolishingProviderPreferences {
    std::shared_ptr<SettingsStore> store;

    // The provider's profile, its time-out always set. Reads only; never fails.
    PolishingAPIConfiguration configuration(PolishingProvider provider) const;
    // Writes endpoint, model, API version and time-out under the configuration's own provider,
    // all four every time.
    void save(const PolishingAPIConfiguration& configuration) const;

    // "orlune.settings.polishing.providers." + raw value + "." + field.
    static std::string key(PolishingProvider provider, std::string_view field);
    // The shortest text that reads back to the same double, with ".0" for whole numbers.
    static std::string timeoutText(double seconds);
    // The whole text as a C-locale floating-point number; nothing for anything else
    // (surrounding blanks or a unit included). "nan" reads as a not-a-number value.
    static std::optional<double> parseTimeout(std::string_view text);
};

} // namespace orlune
