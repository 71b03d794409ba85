#pragma once

#include "Cleanup/Providers/AzureOpenAIConfig.hpp"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlune {

// Reads an Azure OpenAI deployment (endpoint, key, deployment, API version) from a shell-style
// environment file ("NAME=value" lines ending in LF or CR LF, "export " prefixes, whole-line "#"
// comments, one layer of matching quotes) or from a dictionary of environment variables.
// Recognised names, in order of preference: AZURE_OPENAI_ENDPOINT; AZURE_OPENAI_API_KEY,
// AZURE_OPENAI_KEY; AZURE_OPENAI_DEPLOYMENT, AZURE_OPENAI_CHAT_DEPLOYMENT; AZURE_OPENAI_VERSION,
// AZURE_OPENAI_API_VERSION. A file whose line for one of these is not plainly one value is
// refused (problem), never read halfway. Pure; any thread; nothing throws.
struct AzureCredentialFileImporter {
    AzureCredentialFileImporter() = delete;

    using Environment = std::map<std::string, std::string, std::less<>>;

    // Why a file is refused: its line (from 1) and what is wrong with it ("has an inline
    // comment").
    struct Problem {
        std::size_t line = 0;
        std::string what;
        bool operator==(const Problem&) const = default;
    };

    // The first line for a recognised name whose value holds a line break or control character
    // (a lone CR would start another header or line elsewhere), a quote without its match, or
    // an inline "# comment" (which a shell drops and a plain reader keeps); none for a file the
    // import may read.
    static std::optional<Problem> problem(std::string_view text);

    // The deployment a file's text names, or nothing for a file with a problem or without an
    // endpoint, a key and a deployment. Without a version in the file, `fallbackAPIVersion`.
    static std::optional<AzureOpenAIConfig> parse(std::string_view text,
                                                  std::string_view fallbackAPIVersion);
    // The same from a dictionary of variables, taken as it is.
    static std::optional<AzureOpenAIConfig> parse(const Environment& environment,
                                                  std::string_view fallbackAPIVersion);

    // Name → value of every assignment line; a later line wins; empty values are kept.
    static Environment parseEnvironmentText(std::string_view text);
    static std::optional<AzureOpenAIConfig> makeConfig(const Environment& environment,
                                                       std::string_view fallbackAPIVersion);
    // The value of the first name present with a non-empty value.
    static std::optional<std::string> firstValue(const Environment& environment,
                                                 const std::vector<std::string_view>& names);
};

} // namespace orlune
