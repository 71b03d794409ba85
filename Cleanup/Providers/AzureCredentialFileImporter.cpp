#include "Cleanup/Providers/AzureCredentialFileImporter.hpp"

#include "Core/Text/Lines.hpp"
#include "Core/Text/Trimming.hpp"

namespace orlune {
namespace {

std::string_view unquoted(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

} // namespace

std::optional<AzureOpenAIConfig>
AzureCredentialFileImporter::parse(std::string_view text, std::string_view fallbackAPIVersion) {
    return makeConfig(parseEnvironmentText(text), fallbackAPIVersion);
}

std::optional<AzureOpenAIConfig>
AzureCredentialFileImporter::parse(const Environment& environment,
                                   std::string_view fallbackAPIVersion) {
    return makeConfig(environment, fallbackAPIVersion);
}

AzureCredentialFileImporter::Environment
AzureCredentialFileImporter::parseEnvironmentText(std::string_view text) {
    Environment values;
    for (const auto rawLine : text::splitAtNewlines(text)) {
        // The lines hold no line breaks, so this trims white space alone.
        const std::string trimmedLine = text::trimmed(rawLine);
        std::string_view line = trimmedLine;
        if (line.empty() || line.starts_with('#')) {
            continue;
        }
        if (line.starts_with("export ")) {
            line.remove_prefix(7);
        }
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        const std::string name = text::trimmed(line.substr(0, equals));
        const std::string value = text::trimmed(line.substr(equals + 1));
        if (!name.empty()) {
            values.insert_or_assign(name, std::string(unquoted(value)));
        }
    }
    return values;
}

std::optional<AzureOpenAIConfig>
AzureCredentialFileImporter::makeConfig(const Environment& environment,
                                        std::string_view fallbackAPIVersion) {
    const auto endpoint = firstValue(environment, {"AZURE_OPENAI_ENDPOINT"});
    if (!endpoint) {
        return std::nullopt;
    }
    const auto key = firstValue(environment, {"AZURE_OPENAI_API_KEY", "AZURE_OPENAI_KEY"});
    if (!key) {
        return std::nullopt;
    }
    const auto deployment =
        firstValue(environment, {"AZURE_OPENAI_DEPLOYMENT", "AZURE_OPENAI_CHAT_DEPLOYMENT"});
    if (!deployment) {
        return std::nullopt;
    }
    const std::string version =
        firstValue(environment, {"AZURE_OPENAI_VERSION", "AZURE_OPENAI_API_VERSION"})
            .value_or(std::string(fallbackAPIVersion));
    return AzureOpenAIConfig(*endpoint, *key, *deployment, version);
}

std::optional<std::string>
AzureCredentialFileImporter::firstValue(const Environment& environment,
                                        const std::vector<std::string_view>& names) {
    for (const auto name : names) {
        if (const auto it = environment.find(name);
            it != environment.end() && !it->second.empty()) {
            return it->second;
        }
    }
    return std::nullopt;
}

} // namespace orlune
