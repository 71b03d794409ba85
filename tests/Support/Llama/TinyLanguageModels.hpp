#pragma once

#include "Models/Cache/ModelCacheLayout.hpp"
#include "Models/Download/RewriteModelExport.hpp"
#include "Models/Runtime/Llama/LlamaLibrary.hpp"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orlune::testsupport {

// The GGUF models tests/Support/Llama/make_tiny_gguf.py made at build time, and the build's copy
// of the llama.cpp runtime.
struct TinyLanguageModels {
    TinyLanguageModels() = delete;

    // Answers kRewriteAnswer to any prompt, greedily, then ends its turn.
    static std::filesystem::path rewriteModel();
    static constexpr const char* kRewriteAnswer = "<<<CLEAN>>>Hello, world.<<<END>>>";
    // Answers "Hello world" over and over, never ending its turn.
    static std::filesystem::path endlessModel();

    // The build's runtime, opened as the program opens it (once per process).
    static const LlamaLibrary::Opened& library();
    static std::filesystem::path runtimeFolder();

    // `model` pinned as the export of the catalogue model `repoID`, under its own file name
    // "tiny-Q4_K_M.gguf", with its true size and digest.
    static RewriteModelExport pinned(std::string_view repoID, const std::filesystem::path& model);
    // Copies `model` into the folder of `repoID` under `layout` with the download record a
    // download leaves, as `pinned` names it; returns the folder.
    static std::filesystem::path install(const ModelCacheLayout& layout, std::string_view repoID,
                                         const std::filesystem::path& model);
};

} // namespace orlune::testsupport
