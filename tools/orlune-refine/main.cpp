// orlune-refine: runs the standard cleanup stage set over the text on standard input.
//
//   orlune-refine [--style ID] [--vocabulary FILE] < dictation.txt
//
// FILE is JSON: {"words": [{"term": "Kubernetes", "soundsLike": "cooper netties"}],
//                "snippets": [{"shortcut": "/sig", "expansion": "Best, Ann"}]}; both keys are
// optional. Prints the cleaned text, then one line naming the stages that changed it.

#include "Cleanup/Stages/StandardCleanup.hpp"
#include "Core/Async/RunBlocking.hpp"
#include "Core/Json/Json.hpp"
#include "Core/Styles/StylePreset.hpp"

#include <unicode/utf8.h>

#include <cstdio>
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
    "usage: orlune-refine [--style ID] [--vocabulary FILE] < text\n"
    "  --style ID         standard, crisp, friendly, formal, bullets or custom.<id>\n"
    "  --vocabulary FILE  JSON with \"words\" [{\"term\", \"soundsLike\"?}] and \"snippets\"\n"
    "                     [{\"shortcut\", \"expansion\"}]\n";

// A failure the user can fix; printed without a stack of details.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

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

int run(int argc, char** argv) {
    std::string styleId = "standard";
    std::optional<std::string> vocabularyPath;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if ((argument == "--style" || argument == "--vocabulary") && i + 1 < argc) {
            (argument == "--style" ? styleId : vocabularyPath.emplace()) = argv[++i];
            continue;
        }
        throw UsageError(argument == "--style" || argument == "--vocabulary"
                             ? argument + " needs a value"
                             : "unknown argument \"" + argument + "\"");
    }
    const StylePreset style = styleFor(styleId);
    const Vocabulary vocabulary = vocabularyPath ? readVocabulary(*vocabularyPath) : Vocabulary{};

    std::ostringstream input;
    input << std::cin.rdbuf();
    const std::string text = input.str();
    if (!isValidUtf8(text)) {
        throw UsageError("standard input is not valid UTF-8 text");
    }

    auto refiner = orlune::StandardCleanup::makeRefiner(vocabulary.snippets, vocabulary.words,
                                                        false, nullptr, {});
    const orlune::RefinedText result = orlune::runBlocking(refiner.refine(text, style));
    std::string applied;
    for (const auto& stage : result.appliedStages) {
        applied += (applied.empty() ? "" : ", ") + stage;
    }
    std::cout << result.text << "\n"
              << "applied stages: " << (applied.empty() ? "none" : applied) << "\n";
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
