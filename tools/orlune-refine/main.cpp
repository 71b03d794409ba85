// orlune-refine: runs the standard cleanup stage set over the text on standard input, and with
// --provider the online polish after it.
//
//   orlune-refine [--style ID] [--vocabulary FILE] [--provider PROFILE] < dictation.txt
//   orlune-refine --provider PROFILE --test-connection
//   orlune-refine --provider PROFILE --store-key < key.txt
//
// FILE is JSON: {"words": [{"term": "Kubernetes", "soundsLike": "cooper netties"}],
//                "snippets": [{"shortcut": "/sig", "expansion": "Best, Ann"}]}; both keys are
// optional. PROFILE is JSON too (see kUsage). Prints the cleaned text, then one line naming the
// stages that changed it, and with a provider one line saying how the polish went; exits 1 when
// the polish failed (the rule cleanup is printed all the same), 2 for bad usage. Keys never
// come from the command line, and nothing here prints or logs one.

#include "Cleanup/ChatCompletions/PolishingAPIConnectionTest.hpp"
#include "Cleanup/ChatCompletions/PolishingAPIGenerator.hpp"
#include "Cleanup/Generative/OnlineRefiner.hpp"
#include "Cleanup/Providers/PolishingAPIConfiguration.hpp"
#include "Cleanup/Stages/StandardCleanup.hpp"
#include "Core/Async/RunBlocking.hpp"
#include "Core/Credentials/APIKeyText.hpp"
#include "Core/Credentials/SecretServiceCredentialStore.hpp"
#include "Core/Json/Json.hpp"
#include "Core/Net/PrivateHTTPTransport.hpp"
#include "Core/Styles/StylePreset.hpp"
#include "Core/Text/Trimming.hpp"
#include "tools/Support/CommandLine.hpp"

#include <unicode/utf8.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using orlune::CustomWord;
using orlune::Json;
using orlune::Snippet;
using orlune::StylePreset;

constexpr const char* kUsage =
    "usage: orlune-refine [--style ID] [--vocabulary FILE] [--provider PROFILE] < text\n"
    "       orlune-refine --provider PROFILE --test-connection\n"
    "       orlune-refine --provider PROFILE --store-key < key\n"
    "  --style ID         standard, crisp, friendly, formal, bullets or custom.<id>\n"
    "  --vocabulary FILE  JSON with \"words\" [{\"term\", \"soundsLike\"?}] and \"snippets\"\n"
    "                     [{\"shortcut\", \"expansion\"}]\n"
    "  --provider PROFILE polish online after the rule stages; PROFILE is JSON:\n"
    "                       \"provider\"          azureOpenAI, openAI, gemini, anthropic, "
    "openRouter,\n"
    "                                           zAI, qwen, ollama, llamaCPP or custom (required)\n"
    "                       \"endpoint\"          base URL; empty or missing: the provider's own\n"
    "                       \"model\"             model (Azure: deployment); missing: the "
    "provider's\n"
    "                       \"apiVersion\"        Azure only; missing: 2025-04-01-preview\n"
    "                       \"timeoutSeconds\"    5 to 120; missing: the provider's\n"
    "                       \"apiKeyEnvironment\" name of the environment variable holding the "
    "key\n"
    "                     Without \"apiKeyEnvironment\" the key is read from the Secret Service\n"
    "                     (service dev.eriverizav.ori.credentials, the account of the profile's\n"
    "                     provider and server). Keys are never read from the command line.\n"
    "  --test-connection  with --provider: send the connection test instead of polishing\n"
    "  --store-key        with --provider: store the key given on standard input in the\n"
    "                     Secret Service under the profile's account\n"
    "Exits 1 when the polish or the connection test failed (the rule cleanup is printed all\n"
    "the same), 2 for bad usage.\n";

// A failure the user can fix; printed with the usage.
using orlune::tools::UsageError;

bool isValidUtf8(const std::string& s) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
    const auto length = static_cast<int32_t>(s.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) {
            return false;
        }
    }
    return true;
}

StylePreset styleFor(const std::string& id) {
    for (const auto& preset : StylePreset::builtIns()) {
        if (preset.id() == id) {
            return preset;
        }
    }
    if (id.starts_with(StylePreset::customIDPrefix) &&
        id.size() > StylePreset::customIDPrefix.size()) {
        return StylePreset(id, id, std::nullopt);
    }
    throw UsageError("unknown style \"" + id + "\" (use standard, crisp, friendly, formal, " +
                     "bullets or custom.<id>)");
}

std::string requiredText(const Json& object, const char* key, const std::string& where) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) {
        throw UsageError(where + ": \"" + key + "\" must be a text");
    }
    return it->get<std::string>();
}

struct Vocabulary {
    std::vector<CustomWord> words;
    std::vector<Snippet> snippets;
};

Vocabulary readVocabulary(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw UsageError("cannot read vocabulary file " + path);
    }
    const std::string content((std::istreambuf_iterator<char>(file)),
                              std::istreambuf_iterator<char>());
    Json root;
    try {
        root = Json::parse(content);
    } catch (const Json::parse_error& error) {
        throw UsageError(path + " is not valid JSON: " + error.what());
    }
    if (!root.is_object()) {
        throw UsageError(path + ": the top level must be an object");
    }
    Vocabulary vocabulary;
    if (const auto words = root.find("words"); words != root.end()) {
        if (!words->is_array()) {
            throw UsageError(path + ": \"words\" must be a list");
        }
        for (std::size_t i = 0; i < words->size(); ++i) {
            const Json& entry = (*words)[i];
            const std::string where = path + ": words[" + std::to_string(i) + "]";
            if (!entry.is_object()) {
                throw UsageError(where + " must be an object");
            }
            std::optional<std::string> soundsLike;
            if (const auto it = entry.find("soundsLike"); it != entry.end() && !it->is_null()) {
                soundsLike = requiredText(entry, "soundsLike", where);
            }
            vocabulary.words.push_back(
                CustomWord{orlune::Uuid::random(), requiredText(entry, "term", where),
                           std::move(soundsLike), orlune::Scope::personal, orlune::Date()});
        }
    }
    if (const auto snippets = root.find("snippets"); snippets != root.end()) {
        if (!snippets->is_array()) {
            throw UsageError(path + ": \"snippets\" must be a list");
        }
        for (std::size_t i = 0; i < snippets->size(); ++i) {
            const Json& entry = (*snippets)[i];
            const std::string where = path + ": snippets[" + std::to_string(i) + "]";
            if (!entry.is_object()) {
                throw UsageError(where + " must be an object");
            }
            vocabulary.snippets.emplace_back(
                orlune::Uuid::random(), requiredText(entry, "shortcut", where),
                requiredText(entry, "expansion", where), orlune::Scope::personal, orlune::Date());
        }
    }
    return vocabulary;
}

// The provider profile of --provider, and where its key comes from.
struct ProviderProfile {
    orlune::PolishingAPIConfiguration configuration;
    std::optional<std::string> keyVariable;
};

std::optional<std::string> optionalText(const Json& object, const char* key,
                                        const std::string& where) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return std::nullopt;
    }
    return requiredText(object, key, where);
}

ProviderProfile readProfile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw UsageError("cannot read provider profile " + path);
    }
    const std::string content((std::istreambuf_iterator<char>(file)),
                              std::istreambuf_iterator<char>());
    Json root;
    try {
        root = Json::parse(content);
    } catch (const Json::parse_error& error) {
        throw UsageError(path + " is not valid JSON: " + error.what());
    }
    if (!root.is_object()) {
        throw UsageError(path + ": the top level must be an object");
    }
    for (auto it = root.begin(); it != root.end(); ++it) {
        static constexpr std::string_view known[] = {
            "provider", "endpoint", "model", "apiVersion", "timeoutSeconds", "apiKeyEnvironment"};
        if (std::find(std::begin(known), std::end(known), it.key()) == std::end(known)) {
            // A key written into the file would sit on disk in the clear.
            throw UsageError(path + ": unknown field \"" + it.key() +
                             "\" (keys come from \"apiKeyEnvironment\" or the Secret Service)");
        }
    }
    const std::string raw = requiredText(root, "provider", path);
    const auto provider = orlune::fromRaw<orlune::PolishingProvider>(raw);
    if (!provider) {
        throw UsageError(path + ": unknown provider \"" + raw + "\"");
    }
    std::optional<double> timeout;
    if (const auto it = root.find("timeoutSeconds"); it != root.end() && !it->is_null()) {
        if (!it->is_number()) {
            throw UsageError(path + ": \"timeoutSeconds\" must be a number");
        }
        timeout = it->get<double>();
    }
    orlune::PolishingAPIConfiguration configuration(
        *provider, optionalText(root, "endpoint", path).value_or(""),
        optionalText(root, "model", path).value_or(std::string(orlune::defaultModel(*provider))),
        optionalText(root, "apiVersion", path).value_or("2025-04-01-preview"), timeout);
    if (const auto problem = configuration.validationMessage()) {
        throw UsageError(path + ": " + *problem);
    }
    return {std::move(configuration), optionalText(root, "apiKeyEnvironment", path)};
}

// The key of a profile: from its environment variable, else from the Secret Service.
std::string readKey(const ProviderProfile& profile) {
    if (profile.keyVariable) {
        const char* value = std::getenv(profile.keyVariable->c_str());
        if (value == nullptr) {
            throw UsageError("the environment variable " + *profile.keyVariable + " is not set");
        }
        return value;
    }
    const std::string account = *profile.configuration.credentialAccount();
    if (auto stored = orlune::SecretServiceCredentialStore().read(account)) {
        return *stored;
    }
    if (!orlune::requiresAPIKey(profile.configuration.provider)) {
        return {};
    }
    const auto reason = orlune::SecretServiceCredentialStore::unavailableReason();
    throw UsageError("no key for " +
                     std::string(orlune::displayName(profile.configuration.provider)) +
                     " in the Secret Service (account " + account + ")" +
                     (reason ? ": " + *reason : "; store one with --store-key"));
}

int storeKey(const ProviderProfile& profile) {
    std::ostringstream input;
    input << std::cin.rdbuf();
    const std::string key = orlune::text::trimmed(input.str());
    if (key.empty() || orlune::APIKeyText::containsWhitespace(key)) {
        throw UsageError("standard input must hold one key without spaces or line breaks");
    }
    const std::string account = *profile.configuration.credentialAccount();
    if (!orlune::SecretServiceCredentialStore().writeVerified(key, account)) {
        const auto reason = orlune::SecretServiceCredentialStore::unavailableReason();
        std::cerr << "orlune-refine: the Secret Service did not store the key"
                  << (reason ? ": " + *reason : std::string()) << "\n";
        return 1;
    }
    std::cout << "stored the key under account " << account << "\n";
    return 0;
}

// What the tool's transport accepts of a chat answer; far more than any polish needs.
std::shared_ptr<orlune::HTTPTransport> makeTransport() {
    orlune::PrivateHTTPTransport::Configuration configuration;
    configuration.maximumResponseBytes = 4u * 1024u * 1024u;
    return std::make_shared<orlune::PrivateHTTPTransport>(configuration);
}

int testConnection(const ProviderProfile& profile) {
    const auto result = orlune::runBlocking(orlune::PolishingAPIConnectionTest::run(
        profile.configuration, readKey(profile), makeTransport()));
    if (result.isSuccess()) {
        std::cout << orlune::PolishingAPIConnectionTest::expectedAnswer << "\n";
        return 0;
    }
    std::cout << "connection test failed: " << result.message() << "\n";
    return 1;
}

// The online polishing stage of a profile, with the budget the settings give it: the time-out
// held to 5...120 s, and an output floor that leaves a reasoning model room to answer.
std::shared_ptr<orlune::RefinementStage> onlineStage(const ProviderProfile& profile,
                                                     const std::vector<CustomWord>& words) {
    auto generator = std::make_shared<orlune::PolishingAPIGenerator>(
        profile.configuration, readKey(profile), makeTransport(), 1024);
    const double timeout = std::clamp(profile.configuration.timeoutSeconds, 5.0, 120.0);
    return std::make_shared<orlune::OnlineRefiner>(
        std::move(generator), orlune::CleanupPromptBuilder(words),
        orlune::Duration::fromSeconds(timeout),
        orlune::polishEngine(profile.configuration.provider));
}

int run(int argc, char** argv) {
    const orlune::tools::CommandLine line(argc, argv,
                                          {{"--style", true},
                                           {"--vocabulary", true},
                                           {"--provider", true},
                                           {"--test-connection"},
                                           {"--store-key"}});
    if (line.help()) {
        std::cout << kUsage;
        return 0;
    }
    if (!line.operands().empty()) {
        throw UsageError("unexpected argument \"" + line.operands().front() +
                         "\" (the text comes on standard input)");
    }
    const std::string styleId = line.value("--style").value_or("standard");
    const std::optional<std::string> vocabularyPath = line.value("--vocabulary");
    const std::optional<std::string> providerPath = line.value("--provider");
    const bool testOnly = line.has("--test-connection");
    const bool storeOnly = line.has("--store-key");
    if ((testOnly || storeOnly) && (!providerPath || (testOnly && storeOnly))) {
        throw UsageError("--test-connection and --store-key each need --provider, and not both");
    }
    const StylePreset style = styleFor(styleId);
    const Vocabulary vocabulary = vocabularyPath ? readVocabulary(*vocabularyPath) : Vocabulary{};
    const std::optional<ProviderProfile> profile =
        providerPath ? std::optional(readProfile(*providerPath)) : std::nullopt;
    if (storeOnly) {
        return storeKey(*profile);
    }
    if (testOnly) {
        return testConnection(*profile);
    }
    auto online = profile ? onlineStage(*profile, vocabulary.words) : nullptr;

    std::ostringstream input;
    input << std::cin.rdbuf();
    const std::string text = input.str();
    if (!isValidUtf8(text)) {
        throw UsageError("standard input is not valid UTF-8 text");
    }

    auto refiner = orlune::StandardCleanup::makeRefiner(vocabulary.snippets, vocabulary.words,
                                                        {.online = std::move(online)});
    const orlune::RefinedText result = orlune::runBlocking(refiner.refine(text, style));
    std::string applied;
    for (const auto& stage : result.appliedStageTexts()) {
        applied += (applied.empty() ? "" : ", ") + stage;
    }
    std::cout << result.text << "\n"
              << "applied stages: " << (applied.empty() ? "none" : applied) << "\n";
    if (result.polishReport) {
        const std::string& reason = result.polishReport->outcome.reason();
        std::cout << "polish: " << result.summary() << (reason.empty() ? "" : " (" + reason + ")")
                  << "\n";
        // The rule cleanup is still printed, but a script that asked for the polish learns that
        // it did not run.
        if (result.polishReport->outcome.kind() == orlune::PolishOutcome::Kind::failed) {
            return 1;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const UsageError& error) {
        std::cerr << "orlune-refine: " << error.what() << "\n" << kUsage;
        return 2;
    } catch (const std::exception& error) {
        std::cerr << "orlune-refine: " << error.what() << "\n";
        return 1;
    }
}
