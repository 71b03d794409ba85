#include "Cleanup/ModelCache/ModelCacheInspector.hpp"

#include "Core/Json/JsonParsing.hpp"

#include <algorithm>

namespace orlune {
namespace {

constexpr std::string_view kConfig = "config.json";
constexpr std::string_view kTokenizerJSON = "tokenizer.json";
constexpr std::string_view kTokenizerModel = "tokenizer.model";
constexpr std::string_view kTokenizerConfig = "tokenizer_config.json";
constexpr std::string_view kWeightsSuffix = ".safetensors";
// One file that holds configuration, tokenizer and weights together.
constexpr std::string_view kGGUFSuffix = ".gguf";
// A file of one byte or none is no configuration or tokenizer at all.
constexpr std::int64_t kMinimumTextFileBytes = 2;

bool isWeightFile(std::string_view name) {
    return name.ends_with(kWeightsSuffix);
}

bool isRelevant(std::string_view name) {
    return name == kConfig || name == kTokenizerJSON || name == kTokenizerModel ||
           name == kTokenizerConfig || isWeightFile(name);
}

bool isLargeEnough(const ModelCacheFile& file) {
    return file.size >= ModelCacheInspector::minimumWeightFileBytes;
}

} // namespace

ModelCacheHealth ModelCacheInspector::evaluate(const std::vector<ModelCacheFile>& files,
                                               const std::optional<std::string>& weightIndexJSON) {
    std::vector<ModelCacheFile> gguf;
    std::copy_if(files.begin(), files.end(), std::back_inserter(gguf),
                 [](const ModelCacheFile& f) { return f.name.ends_with(kGGUFSuffix); });
    if (!gguf.empty()) {
        return std::any_of(gguf.begin(), gguf.end(), isLargeEnough) ? ModelCacheHealth::healthy
                                                                    : ModelCacheHealth::partial;
    }
    std::vector<ModelCacheFile> relevant;
    std::copy_if(files.begin(), files.end(), std::back_inserter(relevant),
                 [](const ModelCacheFile& f) { return isRelevant(f.name); });
    if (relevant.empty()) {
        return ModelCacheHealth::absent;
    }
    const auto present = [&relevant](std::string_view name) {
        return std::any_of(relevant.begin(), relevant.end(), [name](const ModelCacheFile& f) {
            return f.name == name && f.size >= kMinimumTextFileBytes;
        });
    };
    const bool hasTokenizer = present(kTokenizerJSON) || present(kTokenizerModel);
    if (!hasTokenizer) {
        return ModelCacheHealth::partial;
    }
    if (present(kConfig) && weightsComplete(files, weightIndexJSON)) {
        return ModelCacheHealth::healthy;
    }
    return ModelCacheHealth::partial;
}

std::optional<std::set<std::string>>
ModelCacheInspector::expectedWeightFiles(std::string_view indexJSON) {
    Json index;
    try {
        index = parseJsonText(indexJSON);
    } catch (...) {
        return std::nullopt;
    }
    if (!index.is_object()) {
        return std::nullopt;
    }
    const auto map = index.find("weight_map");
    if (map == index.end() || !map->is_object()) {
        return std::nullopt;
    }
    std::set<std::string> names;
    for (const auto& entry : map->items()) {
        if (entry.value().is_string()) {
            names.insert(entry.value().get<std::string>());
        }
    }
    return names;
}

bool ModelCacheInspector::weightsComplete(const std::vector<ModelCacheFile>& files,
                                          const std::optional<std::string>& weightIndexJSON) {
    std::optional<std::set<std::string>> expected;
    if (weightIndexJSON) {
        expected = expectedWeightFiles(*weightIndexJSON);
    }
    if (!expected || expected->empty()) {
        return std::any_of(files.begin(), files.end(), [](const ModelCacheFile& f) {
            return isWeightFile(f.name) && isLargeEnough(f);
        });
    }
    if (files.empty()) {
        return false;
    }
    return std::all_of(expected->begin(), expected->end(), [&files](const std::string& name) {
        return std::any_of(files.begin(), files.end(), [&name](const ModelCacheFile& f) {
            return f.name == name && isLargeEnough(f);
        });
    });
}

} // namespace orlune
