/*
 * Checks how ModelCacheInspector judges a model folder from a list of file names and sizes plus
 * the optional text of a weight index, without touching a disk. A folder is absent when nothing in
 * it counts as a model file, healthy when configuration, tokenizer and weights are all there at a
 * plausible size, and partial in between. The later tests look at the two steps behind the
 * weights: reading shard names from the index, and matching files to them.
 */
#include "Cleanup/ModelCache/ModelCacheInspector.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace orlune {
namespace {

// The smallest size at which a weight file counts, in decimal bytes: exactly 1,000,000 passes in
// the table below and 999,999 does not.
constexpr std::int64_t kMB = 1'000'000;

// Four entries that name only two shards: "c.weight" repeats the first shard, and the number under
// "d.weight" is skipped. The total_size of 3 plays no part, as shards adding up to 3,000,000 bytes
// are still healthy.
const std::string kTwoShardIndex =
    R"({"metadata":{"total_size":3},"weight_map":{"a.weight":"model-00001-of-00002.safetensors",)"
    R"("b.weight":"model-00002-of-00002.safetensors","c.weight":"model-00001-of-00002.safetensors",)"
    R"("d.weight":7}})";

struct HealthCase {
    std::string label;
    std::vector<ModelCacheFile> files;
    std::optional<std::string> index;
    ModelCacheHealth expected;
};

TEST(ModelCacheInspector, HealthOfFolders) {
    // Rows mostly differ from a healthy folder in one respect. An unfinished ".part" download does
    // not count as a weight file even at 5 MB. A tokenizer_config.json makes a folder present but
    // does not replace the tokenizer. With a usable index each listed shard must be there at full
    // size, so a 9 MB model.safetensors cannot stand in for a missing one. An index that names no
    // shards is ignored, and one large .safetensors file is then enough, even under another name.
    const std::vector<HealthCase> cases = {
        HealthCase{"empty", {}, std::nullopt, ModelCacheHealth::absent},
        HealthCase{
            "only unrelated files",
            {{"README.md", 900}, {"model.safetensors.part", 5 * kMB}, {".gitattributes", 20}},
            std::nullopt,
            ModelCacheHealth::absent},
        HealthCase{"complete single file",
                   {{"config.json", 900}, {"tokenizer.json", 9000}, {"model.safetensors", kMB}},
                   std::nullopt,
                   ModelCacheHealth::healthy},
        HealthCase{"one byte short of a weight file",
                   {{"config.json", 900}, {"tokenizer.json", 9000}, {"model.safetensors", kMB - 1}},
                   std::nullopt,
                   ModelCacheHealth::partial},
        HealthCase{"configuration of one byte",
                   {{"config.json", 1}, {"tokenizer.json", 9000}, {"model.safetensors", 5 * kMB}},
                   std::nullopt,
                   ModelCacheHealth::partial},
        HealthCase{"tokenizer.model stands in for tokenizer.json",
                   {{"config.json", 900}, {"tokenizer.model", 500}, {"model.safetensors", kMB}},
                   std::nullopt,
                   ModelCacheHealth::healthy},
        HealthCase{
            "no tokenizer",
            {{"config.json", 900}, {"tokenizer_config.json", 500}, {"model.safetensors", kMB}},
            std::nullopt,
            ModelCacheHealth::partial},
        HealthCase{"tokenizer_config.json alone counts as present",
                   {{"tokenizer_config.json", 500}},
                   std::nullopt,
                   ModelCacheHealth::partial},
        HealthCase{"both shards of the index",
                   {{"config.json", 900},
                    {"tokenizer.json", 9000},
                    {"model-00001-of-00002.safetensors", 2 * kMB},
                    {"model-00002-of-00002.safetensors", kMB}},
                   kTwoShardIndex,
                   ModelCacheHealth::healthy},
        HealthCase{"a listed shard missing, another large file present",
                   {{"config.json", 900},
                    {"tokenizer.json", 9000},
                    {"model-00001-of-00002.safetensors", 2 * kMB},
                    {"model.safetensors", 9 * kMB}},
                   kTwoShardIndex,
                   ModelCacheHealth::partial},
        HealthCase{"a listed shard too small",
                   {{"config.json", 900},
                    {"tokenizer.json", 9000},
                    {"model-00001-of-00002.safetensors", 2 * kMB},
                    {"model-00002-of-00002.safetensors", 999'999}},
                   kTwoShardIndex,
                   ModelCacheHealth::partial},
        HealthCase{"an index that is not JSON falls back to one large file",
                   {{"config.json", 900}, {"tokenizer.json", 9000}, {"model.safetensors", kMB}},
                   std::string("{not json"),
                   ModelCacheHealth::healthy},
        HealthCase{"an index without weight_map falls back too",
                   {{"config.json", 900}, {"tokenizer.json", 9000}, {"model.safetensors", kMB}},
                   std::string(R"({"metadata":{}})"),
                   ModelCacheHealth::healthy},
        HealthCase{"an empty weight_map falls back too",
                   {{"config.json", 900}, {"tokenizer.json", 9000}, {"shard.safetensors", kMB}},
                   std::string(R"({"weight_map":{}})"),
                   ModelCacheHealth::healthy},
    };
    for (const HealthCase& c : cases) {
        EXPECT_EQ(ModelCacheInspector::evaluate(c.files, c.index), c.expected) << c.label;
    }
}

TEST(ModelCacheInspector, ExpectedWeightFilesReadsOnlyStringValuesOfAnObjectMap) {
    // The result is a set, so a shard shared by several weights appears once.
    EXPECT_EQ(ModelCacheInspector::expectedWeightFiles(kTwoShardIndex),
              (std::set<std::string>{"model-00001-of-00002.safetensors",
                                     "model-00002-of-00002.safetensors"}));
    // Covers empty text, JSON that is not an object, and a weight_map that is a list or a string.
    // The last entry holds a lone 0xFF byte, which is not valid UTF-8, so the JSON itself is
    // refused. The answer is nullopt rather than an empty set, which lets a caller tell an
    // unusable index from one that was read.
    for (const std::string_view bad :
         {"", "[]", "\"weight_map\"", R"({"weight_map":[]})", R"({"weight_map":"x"})",
          "{\"weight_map\":{\"a\":\"\xff\"}}"}) {
        EXPECT_EQ(ModelCacheInspector::expectedWeightFiles(bad), std::nullopt) << bad;
    }
}

TEST(ModelCacheInspector, WeightsWithAnIndexNeedEntries) {
    // No files means no weights on either path: the listed shards are missing with the index, and
    // there is no large file to fall back on without it.
    EXPECT_FALSE(ModelCacheInspector::weightsComplete({}, kTwoShardIndex));
    EXPECT_FALSE(ModelCacheInspector::weightsComplete({}, std::nullopt));
}

} // namespace
} // namespace orlune
