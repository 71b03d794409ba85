#include "Cleanup/Providers/AzureCredentialFileImporter.hpp"

#include "Core/Text/Trimming.hpp"

#include <algorithm>
#include <vector>

namespace orlune {
namespace {

// The names read for each value, in order of preference.
using Names = std::vector<std::string_view>;
const Names& endpointNames() {
    static const Names names{"AZURE_OPENAI_ENDPOINT"};
    return names;
}
const Names& keyNames() {
    static const Names names{"AZURE_OPENAI_API_KEY", "AZURE_OPENAI_KEY"};
    return names;
}
const Names& deploymentNames() {
    static const Names names{"AZURE_OPENAI_DEPLOYMENT", "AZURE_OPENAI_CHAT_DEPLOYMENT"};
    return names;
}
const Names& versionNames() {
    static const Names names{"AZURE_OPENAI_VERSION", "AZURE_OPENAI_API_VERSION"};
    return names;
}

bool isRecognised(std::string_view name) {
    for (const Names* names :
         {&endpointNames(), &keyNames(), &deploymentNames(), &versionNames()}) {
        if (std::find(names->begin(), names->end(), name) != names->end()) {
            return true;
        }
    }
    return false;
}

std::string_view unquoted(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

// Calls `assignment(line number, name, value as written)` for every "NAME=value" line; lines
// end at LF (a CR before it goes with it) and nowhere else.
template <class F>
void forEachAssignment(std::string_view text, F&& assignment) {
    std::size_t number = 0;
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string_view rawLine = text.substr(start, end - start);
        start = end + 1;
        ++number;
        if (rawLine.ends_with('\r')) {
            rawLine.remove_suffix(1);
        }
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
        if (!name.empty()) {
            assignment(number, name, text::trimmed(line.substr(equals + 1)));
        }
    }
}

// A line break or control character: nothing a value of one line holds.
bool hasBreakOrControl(std::string_view value) {
    for (std::size_t i = 0; i < value.size(); ++i) {
        const auto byte = static_cast<unsigned char>(value[i]);
        if ((byte < 0x20 && byte != '\t') || byte == 0x7F) {
            return true;
        }
    }
    // NEL, LS and PS, as UTF-8.
    for (const std::string_view lineBreak : {"\u0085", "\u2028", "\u2029"}) {
        if (value.find(lineBreak) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

// A "#" after white space outside quotes starts a shell comment.
bool hasInlineComment(std::string_view value) {
    for (std::size_t i = 1; i < value.size(); ++i) {
        if (value[i] == '#' && (value[i - 1] == ' ' || value[i - 1] == '\t')) {
            return true;
        }
    }
    return false;
}

std::optional<std::string> valueProblem(std::string_view value) {
    if (hasBreakOrControl(value)) {
        return "has a line break or control character inside it";
    }
    const bool opens = !value.empty() && (value.front() == '"' || value.front() == '\'');
    const bool closes = !value.empty() && (value.back() == '"' || value.back() == '\'');
    if (opens && value.size() >= 2 && value.back() == value.front()) {
        return std::nullopt;
    }
    if (opens) {
        // A quoted value with a comment after it.
        const std::size_t close = value.find(value.front(), 1);
        if (close != std::string_view::npos && hasInlineComment(value.substr(close))) {
            return "has an inline comment";
        }
        return "has a quote without its match";
    }
    if (hasInlineComment(value)) {
        return "has an inline comment";
    }
    if (closes) {
        return "has a quote without its match";
    }
    return std::nullopt;
}

} // namespace

std::optional<AzureCredentialFileImporter::Problem>
AzureCredentialFileImporter::problem(std::string_view text) {
    std::optional<Problem> found;
    forEachAssignment(
        text, [&found](std::size_t line, const std::string& name, const std::string& value) {
            if (found || !isRecognised(name)) {
                return;
            }
            if (std::optional<std::string> what = valueProblem(value)) {
                found = Problem{line, std::move(*what)};
            }
        });
    return found;
}

std::optional<AzureOpenAIConfig>
AzureCredentialFileImporter::parse(std::string_view text, std::string_view fallbackAPIVersion) {
    if (problem(text)) {
        return std::nullopt;
    }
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
    forEachAssignment(text,
                      [&values](std::size_t, const std::string& name, const std::string& value) {
                          values.insert_or_assign(name, std::string(unquoted(value)));
                      });
    return values;
}

std::optional<AzureOpenAIConfig>
AzureCredentialFileImporter::makeConfig(const Environment& environment,
                                        std::string_view fallbackAPIVersion) {
    const auto endpoint = firstValue(environment, endpointNames());
    if (!endpoint) {
        return std::nullopt;
    }
    const auto key = firstValue(environment, keyNames());
    if (!key) {
        return std::nullopt;
    }
    const auto deployment = firstValue(environment, deploymentNames());
    if (!deployment) {
        return std::nullopt;
    }
    const std::string version =
        firstValue(environment, versionNames()).value_or(std::string(fallbackAPIVersion));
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
