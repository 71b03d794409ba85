#include "OrluneFeatures/OnlineSettings/PolishingProviderPreferences.hpp"

#include "Core/Net/OnlineEndpoint.hpp"
#include "OrluneFeatures/Settings/PreferenceDefaults.hpp"
#include "OrluneFeatures/Settings/PreferenceKeys.hpp"

#include <charconv>

namespace orlune {
namespace {

constexpr std::string_view endpointField = "endpoint";
constexpr std::string_view modelField = "model";
constexpr std::string_view apiVersionField = "apiVersion";
constexpr std::string_view timeoutField = "timeout";

} // namespace

std::string PolishingProviderPreferences::key(PolishingProvider provider, std::string_view field) {
    std::string key = "orlune.settings.polishing.providers.";
    key += rawValue(provider);
    key += '.';
    key += field;
    return key;
}

std::string PolishingProviderPreferences::timeoutText(double seconds) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, seconds);
    std::string text(buffer, error == std::errc() ? end : buffer);
    if (text.find_first_of(".eEni") == std::string::npos) {
        text += ".0";
    }
    return text;
}

std::optional<double> PolishingProviderPreferences::parseTimeout(std::string_view text) {
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [last, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || last != end) {
        return std::nullopt;
    }
    return value;
}

PolishingAPIConfiguration
PolishingProviderPreferences::configuration(PolishingProvider provider) const {
    const bool azure = provider == PolishingProvider::azureOpenAI;
    // Each older Azure key is read only when the provider's own key is absent.
    auto read = [&](std::string_view field, std::string_view legacyKey,
                    std::string_view fallback) -> std::string {
        if (auto stored = store->string(key(provider, field))) {
            return *stored;
        }
        if (azure) {
            if (auto legacy = store->string(legacyKey)) {
                return *legacy;
            }
        }
        return std::string(fallback);
    };
    const std::string endpoint = read(endpointField, PreferenceKeys::onlineCleanupEndpoint,
                                      azure ? std::string_view() : defaultEndpoint(provider));
    const std::string model = read(modelField, PreferenceKeys::onlineCleanupDeployment,
                                   azure ? PreferenceDefaults::azureDeployment : "");
    const std::string apiVersion = read(apiVersionField, PreferenceKeys::onlineCleanupAPIVersion,
                                        azure ? PreferenceDefaults::azureAPIVersion : "");
    double timeout = defaultTimeoutSeconds(provider);
    if (auto stored = store->string(key(provider, timeoutField))) {
        if (auto parsed = parseTimeout(*stored)) {
            timeout = *parsed;
        }
    }
    return PolishingAPIConfiguration(provider, endpoint, model, apiVersion, timeout);
}

void PolishingProviderPreferences::save(const PolishingAPIConfiguration& configuration) const {
    const PolishingProvider provider = configuration.provider;
    // Never as typed with a user name, password or query: they can carry the key.
    store->setString(OnlineEndpoint::storedForm(configuration.endpoint),
                     key(provider, endpointField));
    store->setString(configuration.model, key(provider, modelField));
    store->setString(configuration.apiVersion, key(provider, apiVersionField));
    store->setString(timeoutText(configuration.timeoutSeconds), key(provider, timeoutField));
}

} // namespace orlune
