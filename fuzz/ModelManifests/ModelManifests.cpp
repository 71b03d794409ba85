// What a model folder says of itself, read back from disk before the model is trusted: the
// Moonshine speech model's ".verified" marker, the rewrite model's download record and its
// sharded-weights index. Each reader refuses what it cannot use; whatever it accepts must be
// what it would write itself, and nothing else may escape. Indexes of real models run to tens
// of kilobytes (see fuzz.options).

#include "Cleanup/ModelCache/ModelCacheInspector.hpp"
#include "Core/Json/JsonCoding.hpp"
#include "Models/Cache/ModelDownloadRecord.hpp"
#include "Models/Cache/ModelFolder.hpp"
#include "OrluneSpeech/Moonshine/MoonshineModelFiles.hpp"
#include "fuzz/FuzzInput.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace orlune;

void moonshineMarker(std::string_view text) {
    static const MoonshineModelManifest manifest = MoonshineModelManifest::standard();
    const std::optional<MoonshineModelMarker> marker = MoonshineModelMarker::parse(text, manifest);
    if (!marker) {
        return;
    }
    // Only the exact text the marker writes is taken, with a digest for every file.
    if (marker->text(manifest) != text || marker->digests.size() != manifest.files.size() ||
        MoonshineModelMarker::parse(marker->text(manifest), manifest) != marker) {
        std::abort();
    }
}

void downloadRecord(std::string_view text) {
    ModelDownloadRecord record;
    try {
        record = decodeJsonText<ModelDownloadRecord>(text);
    } catch (const JsonDecodingError&) {
        return;
    }
    for (const ModelDownloadRecord::File& file : record.files) {
        if (!ModelFolder::isPlainFileName(file.name) || file.size < 0 ||
            !isSha256Hex(file.sha256)) {
            std::abort();
        }
    }
    if (decodeJsonText<ModelDownloadRecord>(encodeJsonText(record)) != record) {
        std::abort();
    }
}

void weightIndex(std::string_view text) {
    const std::optional<std::set<std::string>> expected =
        ModelCacheInspector::expectedWeightFiles(text);
    const std::string index(text);
    std::vector<ModelCacheFile> files{{"config.json", 100}, {"tokenizer.json", 100}};
    (void)ModelCacheInspector::evaluate(files, index);
    if (!expected || expected->empty()) {
        return;
    }
    // Every weight file the index names, each large enough: the weights are complete.
    for (const std::string& name : *expected) {
        files.push_back({name, ModelCacheInspector::minimumWeightFileBytes});
    }
    if (!ModelCacheInspector::weightsComplete(files, index)) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz::QuietLogs quiet;
    fuzz::FuzzInput input(data, size);
    const std::uint8_t reader = input.byte() % 3;
    const std::string_view text = input.rest();
    switch (reader) {
    case 0:
        moonshineMarker(text);
        break;
    case 1:
        downloadRecord(text);
        break;
    default:
        weightIndex(text);
        break;
    }
    return 0;
}
