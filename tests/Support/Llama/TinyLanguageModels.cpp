#include "tests/Support/Llama/TinyLanguageModels.hpp"

#include "Core/Base/Sha256.hpp"
#include "Models/Cache/ModelDownloadRecord.hpp"
#include "Models/Cache/ModelFolder.hpp"

#include <fstream>
#include <iterator>

namespace orlune::testsupport {

namespace fs = std::filesystem;

namespace {

std::string bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

fs::path TinyLanguageModels::rewriteModel() {
    return fs::path(ORLUNE_TINY_LANGUAGE_MODELS) / "rewrite.gguf";
}

fs::path TinyLanguageModels::endlessModel() {
    return fs::path(ORLUNE_TINY_LANGUAGE_MODELS) / "endless.gguf";
}

fs::path TinyLanguageModels::runtimeFolder() {
    return ORLUNE_TEST_LLAMA_RUNTIME;
}

const LlamaLibrary::Opened& TinyLanguageModels::library() {
    return LlamaLibrary::shared();
}

RewriteModelExport TinyLanguageModels::pinned(std::string_view repoID, const fs::path& model) {
    const std::string bytes = bytesOf(model);
    return {std::string(repoID), "orlune-tests/tiny-GGUF", "tiny-Q4_K_M.gguf",
            static_cast<std::int64_t>(bytes.size()), sha256Hex(bytes)};
}

fs::path TinyLanguageModels::install(const ModelCacheLayout& layout, std::string_view repoID,
                                     const fs::path& model) {
    const RewriteModelExport pin = pinned(repoID, model);
    const ModelFolder folder = ModelFolder::create(layout, repoID);
    folder.writeFileAtomically(pin.fileName, bytesOf(model));
    const ModelDownloadRecord record{
        std::string(repoID), std::string(40, 'a'), {{pin.fileName, pin.size, *pin.sha256, true}}};
    record.write(folder);
    return folder.path();
}

} // namespace orlune::testsupport
