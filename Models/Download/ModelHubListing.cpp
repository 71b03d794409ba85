#include "Models/Download/ModelHubListing.hpp"

#include "Core/Json/JsonParsing.hpp"
#include "Models/Cache/ModelDownloadRecord.hpp"
#include "Models/Cache/ModelFolder.hpp"
#include "Models/Download/ModelDownloadError.hpp"

#include <algorithm>
#include <array>
#include <set>

namespace orlune {
namespace {

bool isCommitID(std::string_view text) {
    return text.size() == 40 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

std::optional<std::int64_t> sizeMember(const Json& object, std::string_view key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return std::nullopt;
    }
    if (!it->is_number_integer() || it->get<std::int64_t>() < 0) {
        throw ModelDownloadError::unreadableListing();
    }
    return it->get<std::int64_t>();
}

bool isNeeded(std::string_view name) {
    constexpr std::array<std::string_view, 4> kSuffixes{".safetensors", ".json", ".jinja", ".txt"};
    return name == "tokenizer.model" ||
           std::any_of(kSuffixes.begin(), kSuffixes.end(),
                       [name](std::string_view suffix) { return name.ends_with(suffix); });
}

} // namespace

ModelHubListing ModelHubListing::parse(std::string_view text) {
    Json json;
    try {
        json = parseJsonText(text);
    } catch (...) {
        throw ModelDownloadError::unreadableListing();
    }
    if (!json.is_object()) {
        throw ModelDownloadError::unreadableListing();
    }
    const auto sha = json.find("sha");
    const auto siblings = json.find("siblings");
    if (sha == json.end() || !sha->is_string() || !isCommitID(sha->get<std::string>()) ||
        siblings == json.end() || !siblings->is_array()) {
        throw ModelDownloadError::unreadableListing();
    }
    ModelHubListing listing{sha->get<std::string>(), {}};
    for (const Json& sibling : *siblings) {
        const auto name = sibling.is_object() ? sibling.find("rfilename") : sibling.end();
        if (!sibling.is_object() || name == sibling.end() || !name->is_string()) {
            throw ModelDownloadError::unreadableListing();
        }
        File file{name->get<std::string>(), sizeMember(sibling, "size"), std::nullopt};
        const auto lfs = sibling.find("lfs");
        if (lfs != sibling.end() && lfs->is_object()) {
            const auto digest = lfs->find("sha256");
            if (digest == lfs->end() || !digest->is_string() ||
                !isSha256Hex(digest->get<std::string>())) {
                throw ModelDownloadError::unreadableListing();
            }
            file.sha256 = digest->get<std::string>();
            if (const auto lfsSize = sizeMember(*lfs, "size")) {
                file.size = lfsSize;
            }
        }
        listing.files.push_back(std::move(file));
    }
    return listing;
}

std::vector<ModelHubListing::File> ModelHubListing::modelFiles() const {
    std::vector<File> chosen;
    std::set<std::string> seen;
    for (const File& file : files) {
        if (ModelFolder::isPlainFileName(file.name) && isNeeded(file.name) &&
            seen.insert(file.name).second) {
            chosen.push_back(file);
        }
    }
    return chosen;
}

} // namespace orlune
