#pragma once

#include "Cleanup/ModelCache/ModelCacheFile.hpp"
#include "Cleanup/ModelCache/ModelCacheHealth.hpp"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace orlune {

// Judges a model folder from its entries and the text of its sharded-weights index. Pure, never
// fails, any thread; reading the folder is the caller's business.
struct ModelCacheInspector {
    ModelCacheInspector() = delete;

    // The index of a sharded model, read beside the weights.
    static constexpr std::string_view weightIndexFileName = "model.safetensors.index.json";
    // A weight file smaller than this is taken for an unfinished or placeholder file.
    static constexpr std::int64_t minimumWeightFileBytes = 1'000'000;

    // A folder with a GGUF file (".gguf": configuration, tokenizer and weights in one) is
    // `healthy` when one such file has at least minimumWeightFileBytes, else `partial`.
    // Otherwise: `absent` without any entry of the model (configuration, tokenizer files,
    // weights); `healthy` with a configuration, a tokenizer and complete weights; `partial`
    // otherwise.
    static ModelCacheHealth evaluate(const std::vector<ModelCacheFile>& files,
                                     const std::optional<std::string>& weightIndexJSON);
    // The weight file names of the index's "weight_map"; none when the text is not JSON, not an
    // object, or has no object "weight_map".
    static std::optional<std::set<std::string>> expectedWeightFiles(std::string_view indexJSON);
    // Every file the index names is present with at least minimumWeightFileBytes; without a
    // usable index, one ".safetensors" file of that size is enough.
    static bool weightsComplete(const std::vector<ModelCacheFile>& files,
                                const std::optional<std::string>& weightIndexJSON);
};

} // namespace orlune
