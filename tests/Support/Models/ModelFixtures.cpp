#include "tests/Support/Models/ModelFixtures.hpp"

#include "Core/Base/Sha256.hpp"
#include "Models/Cache/ModelDownloadRecord.hpp"

namespace orlune::testsupport {

std::vector<FixtureFile> healthyModelFiles() {
    return {{"config.json", R"({"model_type":"qwen3"})"},
            {"tokenizer.json", R"({"version":"1.0"})"},
            {"model.safetensors", std::string(1'000'000, '\x01')}};
}

ModelFolder writeModel(const ModelCacheLayout& layout, std::string_view repoID,
                       const std::vector<FixtureFile>& files, FixtureOptions options) {
    ModelFolder folder = ModelFolder::create(layout, repoID);
    ModelDownloadRecord record{std::string(repoID), std::string(40, 'a'), {}};
    for (const FixtureFile& file : files) {
        folder.writeFileAtomically(file.name, file.bytes);
        record.files.push_back({file.name, static_cast<std::int64_t>(file.bytes.size()),
                                sha256Hex(file.bytes), false});
    }
    if (options.withRecord) {
        record.write(folder);
    }
    return folder;
}

} // namespace orlune::testsupport
