#include "Cleanup/RewriteModels/RewriteModelDiagnostics.hpp"
#include "Core/Base/Sha256.hpp"
#include "Core/Json/JsonCoding.hpp"
#include "Models/Cache/ModelCacheError.hpp"
#include "Models/Cache/ModelCacheLayout.hpp"
#include "Models/Cache/ModelDownloadRecord.hpp"
#include "Models/Cache/ModelFolder.hpp"
#include "Models/Cache/ModelFolderVerifier.hpp"
#include "Models/Manager/RewriteModelManager.hpp"
#include "tests/Support/Files/TempDirectory.hpp"
#include "tests/Support/Models/ModelFixtures.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace orlune {
namespace {

namespace fs = std::filesystem;
using testsupport::FixtureFile;
using testsupport::healthyModelFiles;
using testsupport::writeModel;

constexpr std::string_view kRepo = "mlx-community/Qwen3-0.6B-4bit";

void writeBytes(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A cache root inside a temporary folder, and a place outside the cache for links to point at.
class ModelCache : public ::testing::Test {
protected:
    testsupport::TempDirectory temp{"orlune-model-cache"};
    ModelCacheLayout layout{temp.path() / "cache" / "models"};
    fs::path outside = temp.path() / "elsewhere";
    fs::path folder = layout.root() / kRepo;

    ModelCacheHealth health() const { return RewriteModelManager::cacheHealth(layout, kRepo); }
};

TEST(ModelCacheLayout, OnlyCatalogueIdsHaveAFolder) {
    const ModelCacheLayout layout("/cache/models");
    EXPECT_EQ(layout.folder("mlx-community/gemma-3-1b-it-4bit"),
              fs::path("/cache/models/mlx-community/gemma-3-1b-it-4bit"));
    for (const std::string_view id :
         {"", "mlx-community", "../../etc", "mlx-community/Qwen3-0.6B-4bit/../../x", "/etc/passwd",
          "MLX-COMMUNITY/QWEN3-0.6B-4BIT", "mlx-community/Qwen3-0.6B-4bit/"}) {
        EXPECT_EQ(layout.folder(id), std::nullopt) << id;
    }
    EXPECT_EQ(ModelCacheLayout::standard().root().filename(), "models");
}

TEST_F(ModelCache, HealthOfFixtureFolders) {
    struct Case {
        std::string label;
        std::function<void()> arrange;
        ModelCacheHealth expected;
    };
    const std::vector<Case> cases = {
        {"no folder", [] {}, ModelCacheHealth::absent},
        {"complete", [&] { writeModel(layout, kRepo, healthyModelFiles()); },
         ModelCacheHealth::healthy},
        {"weights cut short",
         [&] {
             auto files = healthyModelFiles();
             files[2].bytes.resize(999'999);
             writeModel(layout, kRepo, files);
         },
         ModelCacheHealth::partial},
        {"foreign files only",
         [&] {
             writeModel(layout, kRepo,
                        {{"README.md", "# model"}, {"notes.txt", "x"}, {"weights.bin", "y"}});
         },
         ModelCacheHealth::absent},
        {"an unfinished download beside the configuration",
         [&] {
             writeModel(layout, kRepo,
                        {{"config.json", "{}"},
                         {"tokenizer.json", "{}"},
                         {"model.safetensors.part", std::string(2'000'000, 'x')}});
         },
         ModelCacheHealth::partial},
        {"weights only under a hidden name",
         [&] {
             writeModel(layout, kRepo, {{"config.json", "{}"}, {"tokenizer.json", "{}"}});
             writeBytes(folder / ".model.safetensors", std::string(2'000'000, 'x'));
         },
         ModelCacheHealth::partial},
        {"the weights a link out of the cache",
         [&] {
             writeModel(layout, kRepo, {{"config.json", "{}"}, {"tokenizer.json", "{}"}});
             writeBytes(outside / "big.safetensors", std::string(2'000'000, 'x'));
             fs::create_symlink(outside / "big.safetensors", folder / "model.safetensors");
         },
         ModelCacheHealth::partial},
        {"the model folder a link to a complete model outside",
         [&] {
             writeModel(ModelCacheLayout(outside), kRepo, healthyModelFiles());
             fs::create_directories(folder.parent_path());
             fs::create_directory_symlink(outside / kRepo, folder);
         },
         ModelCacheHealth::absent},
        {"the owner folder a link to models outside",
         [&] {
             writeModel(ModelCacheLayout(outside), kRepo, healthyModelFiles());
             fs::create_directories(layout.root());
             fs::create_directory_symlink(outside / "mlx-community",
                                          layout.root() / "mlx-community");
         },
         ModelCacheHealth::absent},
        {"the shard index a link out of the cache",
         [&] {
             auto files = healthyModelFiles();
             files[2].name = "model-00001-of-00002.safetensors";
             writeModel(layout, kRepo, files);
             // Read, it would name a second shard that is not there.
             writeBytes(outside / "index.json",
                        R"({"weight_map":{"a":"model-00001-of-00002.safetensors",)"
                        R"("b":"model-00002-of-00002.safetensors"}})");
             fs::create_symlink(outside / "index.json", folder / "model.safetensors.index.json");
         },
         ModelCacheHealth::healthy},
    };
    for (const Case& c : cases) {
        fs::remove_all(temp.path() / "cache");
        fs::remove_all(outside);
        c.arrange();
        EXPECT_EQ(health(), c.expected) << c.label;
        EXPECT_EQ(RewriteModelManager::modelsLikelyCached(layout, kRepo),
                  c.expected == ModelCacheHealth::healthy)
            << c.label;
    }
}

TEST_F(ModelCache, EntriesCountLinksAndFoldersAsEmpty) {
    writeModel(layout, kRepo, {{"config.json", "{\"a\":1}"}});
    writeBytes(outside / "target", "0123456789");
    fs::create_symlink(outside / "target", folder / "link.json");
    fs::create_directory(folder / "sub.safetensors");
    const auto entries = ModelFolder::open(layout, kRepo)->entries();
    EXPECT_EQ(entries, (std::vector<ModelCacheFile>{
                           {"config.json", 7}, {"link.json", 0}, {"sub.safetensors", 0}}));
}

TEST_F(ModelCache, RemovalStaysInsideTheCache) {
    writeModel(layout, kRepo, healthyModelFiles());
    writeBytes(outside / "keep.safetensors", "outside");
    fs::create_directories(outside / "folder");
    writeBytes(outside / "folder" / "keep.txt", "outside too");
    fs::create_symlink(outside / "keep.safetensors", folder / "linked.safetensors");
    fs::create_directory_symlink(outside / "folder", folder / "linked-folder");
    fs::create_directories(folder / "nested" / "deeper");
    writeBytes(folder / "nested" / "deeper" / "x", "x");

    EXPECT_TRUE(ModelFolder::remove(layout, kRepo));
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder)));
    EXPECT_TRUE(fs::exists(layout.root() / "mlx-community"));
    EXPECT_EQ(readBytes(outside / "keep.safetensors"), "outside");
    EXPECT_EQ(readBytes(outside / "folder" / "keep.txt"), "outside too");
    // Nothing there: nothing to do, and it says so.
    EXPECT_TRUE(ModelFolder::remove(layout, kRepo));
}

TEST_F(ModelCache, RemovalNeverFollowsTheFolderOrItsOwnerOut) {
    writeModel(ModelCacheLayout(outside), kRepo, healthyModelFiles());
    fs::create_directories(folder.parent_path());
    fs::create_directory_symlink(outside / kRepo, folder);
    EXPECT_TRUE(ModelFolder::remove(layout, kRepo));
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder)));
    EXPECT_TRUE(fs::exists(outside / kRepo / "model.safetensors"));

    fs::remove_all(layout.root() / "mlx-community");
    fs::create_directory_symlink(outside / "mlx-community", layout.root() / "mlx-community");
    EXPECT_FALSE(ModelFolder::remove(layout, kRepo));
    EXPECT_TRUE(fs::exists(outside / kRepo / "model.safetensors"));
    EXPECT_TRUE(fs::is_symlink(layout.root() / "mlx-community"));
}

TEST_F(ModelCache, OnlyCatalogueFoldersAreCreatedOrRemoved) {
    writeBytes(temp.path() / "cache" / "victim" / "file", "keep");
    EXPECT_FALSE(ModelFolder::remove(layout, "../victim"));
    EXPECT_FALSE(ModelFolder::remove(layout, "mlx-community/../../victim"));
    EXPECT_EQ(readBytes(temp.path() / "cache" / "victim" / "file"), "keep");
    EXPECT_THROW(ModelFolder::create(layout, "../victim"), ModelCacheError);
    EXPECT_EQ(ModelFolder::open(layout, "../victim"), std::nullopt);
}

TEST_F(ModelCache, CreatingRefusesALinkInTheWay) {
    fs::create_directories(layout.root());
    fs::create_directories(outside);
    fs::create_directory_symlink(outside, layout.root() / "mlx-community");
    try {
        ModelFolder::create(layout, kRepo);
        FAIL() << "created through a link";
    } catch (const ModelCacheError& e) {
        EXPECT_EQ(e.kind(), ModelCacheError::Kind::folderUnusable);
    }
    EXPECT_TRUE(fs::is_empty(outside));
}

TEST_F(ModelCache, TheDownloadRecordRoundTripsAndRefusesForeignNames) {
    const ModelDownloadRecord record{std::string(kRepo),
                                     std::string(40, 'c'),
                                     {{"config.json", 2, sha256Hex("{}"), false},
                                      {"model.safetensors", 9, std::string(64, 'f'), true}}};
    EXPECT_EQ(decodeJsonText<ModelDownloadRecord>(encodeJsonText(record)), record);
    for (const std::string_view name : {"../escape.json", "sub/file.json", ".hidden", ""}) {
        Json json = record.toJson();
        json["files"][0]["name"] = name;
        EXPECT_THROW(ModelDownloadRecord::fromJson(json), JsonDecodingError) << name;
    }
    Json badDigest = record.toJson();
    badDigest["files"][0]["sha256"] = "ABC";
    EXPECT_THROW(ModelDownloadRecord::fromJson(badDigest), JsonDecodingError);
}

TEST_F(ModelCache, VerificationFindsEveryChangeSinceTheDownload) {
    using Kind = ModelCacheError::Kind;
    struct Case {
        std::string label;
        std::function<void()> change;
        std::optional<Kind> expected;
    };
    const std::vector<Case> cases = {
        {"untouched", [] {}, std::nullopt},
        {"one byte changed, same size",
         [&] {
             std::string bytes = readBytes(folder / "model.safetensors");
             bytes[500'000] = '\x02';
             writeBytes(folder / "model.safetensors", bytes);
         },
         Kind::fileDamaged},
        {"cut short", [&] { fs::resize_file(folder / "tokenizer.json", 3); }, Kind::fileDamaged},
        {"deleted", [&] { fs::remove(folder / "config.json"); }, Kind::fileMissing},
        {"replaced by a link to the same bytes outside",
         [&] {
             writeBytes(outside / "config.json", readBytes(folder / "config.json"));
             fs::remove(folder / "config.json");
             fs::create_symlink(outside / "config.json", folder / "config.json");
         },
         Kind::fileMissing},
        {"no record", [&] { fs::remove(folder / ModelDownloadRecord::fileName); },
         Kind::recordMissing},
        {"a damaged record",
         [&] { writeBytes(folder / ModelDownloadRecord::fileName, "{\"repoID\":"); },
         Kind::recordInvalid},
        {"another model's record",
         [&] {
             const ModelFolder other =
                 writeModel(layout, "mlx-community/gemma-3-1b-it-4bit", healthyModelFiles());
             fs::copy_file(other.path() / ModelDownloadRecord::fileName,
                           folder / ModelDownloadRecord::fileName,
                           fs::copy_options::overwrite_existing);
         },
         Kind::recordInvalid},
    };
    for (const Case& c : cases) {
        fs::remove_all(temp.path() / "cache");
        fs::remove_all(outside);
        const ModelFolder written = writeModel(layout, kRepo, healthyModelFiles());
        c.change();
        try {
            ModelFolderVerifier::verify(written, kRepo);
            EXPECT_EQ(c.expected, std::nullopt) << c.label;
        } catch (const ModelCacheError& e) {
            EXPECT_EQ(e.kind(), c.expected) << c.label;
            // Each of them is what a fresh download repairs.
            EXPECT_TRUE(RewriteModelDiagnostics::isRecoverableCacheError(e.what()))
                << c.label << ": " << e.what();
        }
    }
}

} // namespace
} // namespace orlune
