#pragma once

#include <filesystem>

namespace orlune {

// The one GGUF file of a model folder, found and read far enough to know it is one: the folder
// holds a single visible regular file ending in ".gguf" (a download's ".part" file and hidden
// files do not count), which starts with the GGUF magic and a version this runtime reads. What
// lies beyond the header only the library can judge; the downloads' pinned sizes and digests
// are what keep a crafted file away from it. Blocking file work.
struct GGUFModelFile {
    GGUFModelFile() = delete;

    static constexpr const char* kSuffix = ".gguf";

    // The model file of `folder`. Throws LlamaRuntimeError: modelFileMissing (none, or no
    // folder), modelFileInvalid (more than one).
    static std::filesystem::path find(const std::filesystem::path& folder);
    // Throws LlamaRuntimeError: modelFileIncomplete (shorter than a header), modelFileInvalid
    // (not GGUF, or another version).
    static void checkHeader(const std::filesystem::path& file);
};

} // namespace orlune
