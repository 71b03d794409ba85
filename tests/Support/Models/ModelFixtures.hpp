#pragma once

#include "Models/Cache/ModelCacheLayout.hpp"
#include "Models/Cache/ModelFolder.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace orlune::testsupport {

// One file of a fixture model folder.
struct FixtureFile {
    std::string name;
    std::string bytes;
};

// A small model that the cache inspection calls healthy: "config.json", "tokenizer.json" and a
// "model.safetensors" of exactly 1,000,000 bytes.
std::vector<FixtureFile> healthyModelFiles();

struct FixtureOptions {
    // Also write the download record a download leaves, listing the files with their digests.
    bool withRecord = true;
};

// Creates the model's folder under `layout` and writes `files` into it.
ModelFolder writeModel(const ModelCacheLayout& layout, std::string_view repoID,
                       const std::vector<FixtureFile>& files, FixtureOptions options = {});

} // namespace orlune::testsupport
