#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlune {

// What a catalogue model is downloaded as here: the 4-bit (Q4_K_M) GGUF export of the same
// model, one file of a public model-hub repository, pinned by name, size and SHA-256, which the
// llama.cpp runtime loads. The catalogue keys (its repository ids, the stored setting) stay as
// they are; only this table knows where a model's file comes from. A plain value.
struct RewriteModelExport {
    // The catalogue's repository id ("mlx-community/Qwen3-1.7B-4bit").
    std::string repoID;
    // The hub repository that holds the export ("unsloth/Qwen3-1.7B-GGUF").
    std::string sourceRepoID;
    std::string fileName;
    std::int64_t size = 0;
    // 64 lower-case hexadecimal digits; without one, the digest the hub lists is taken on
    // the first download and kept in the folder's record.
    std::optional<std::string> sha256;

    bool operator==(const RewriteModelExport&) const = default;

    // The export of every catalogue model, in catalogue order.
    static const std::vector<RewriteModelExport>& catalogue();
    // The entry of `repoID` in `exports`; none when it has none.
    static std::optional<RewriteModelExport> find(const std::vector<RewriteModelExport>& exports,
                                                  std::string_view repoID);
};

} // namespace orlune
