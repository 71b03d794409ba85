#pragma once

#include "Core/Errors/OrluneError.hpp"
#include "OrluneSpeech/Streaming/StreamingSpeechModel.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlune {

// What a streaming model's folder must hold before the kit may load it: each required entry,
// whether it is a compiled-model folder or a file, and for files what is pinned of them. The
// kit's published sizes and digests are not known to this build, so the standard manifests pin
// the names and kinds; a manifest with sizes and digests can be handed to the manager.
struct StreamingSpeechModelManifest {
    struct Entry {
        // Relative to the model folder ("encoder/encoder_int8.mlmodelc").
        std::string name;
        bool isFolder = false;
        // Files only: the exact byte count and the SHA-256 (64 lower-case hexadecimal digits).
        std::optional<std::int64_t> size;
        std::optional<std::string> sha256;
        bool operator==(const Entry&) const = default;
    };

    std::vector<Entry> entries;

    // The model's required files: ".mlmodelc" entries are folders, the rest files.
    static StreamingSpeechModelManifest standard(StreamingSpeechModel model);

    // Checks `folder` against the manifest: every entry present as what it should be, never a
    // symbolic link (nor anything inside a compiled-model folder), a folder holding at least one
    // file, and the pinned sizes and digests. Throws OrluneError::transcriberUnavailable naming
    // the first entry that fails ("… model files are missing or damaged: <name>."), which the
    // manager treats as a damaged model; Cancelled when the calling task is cancelled while
    // hashing. Blocks while it reads.
    void verify(StreamingSpeechModel model, const std::filesystem::path& folder) const;

    // The refusal naming the entry `name` that fails: "<display name> model files are missing or
    // damaged: <name>.", which the manager takes for a damaged model.
    static OrluneError refusal(StreamingSpeechModel model, std::string_view name);

    bool operator==(const StreamingSpeechModelManifest&) const = default;
};

} // namespace orlune
