#include "Models/Cache/ModelDownloadRecord.hpp"

#include "Core/Json/JsonCoding.hpp"
#include "Core/Json/JsonObject.hpp"
#include "Models/Cache/ModelCacheError.hpp"
#include "Models/Cache/ModelFolder.hpp"

#include <algorithm>

namespace orlune {
namespace {

// A record lists a few dozen files at most.
constexpr std::size_t kRecordLimit = 1024u * 1024u;

} // namespace

bool isSha256Hex(std::string_view text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

Json ModelDownloadRecord::File::toJson() const {
    return JsonObjectWriter()
        .put("name", name)
        .put("size", size)
        .put("sha256", sha256)
        .put("digestFromHub", digestFromHub)
        .take();
}

ModelDownloadRecord::File ModelDownloadRecord::File::fromJson(const Json& json) {
    const JsonObjectReader reader(json);
    File file{reader.required<std::string>("name"), reader.required<std::int64_t>("size"),
              reader.required<std::string>("sha256"), reader.required<bool>("digestFromHub")};
    if (!ModelFolder::isPlainFileName(file.name) || file.size < 0 || !isSha256Hex(file.sha256)) {
        throw JsonDecodingError("a download record names a file it cannot hold");
    }
    return file;
}

Json ModelDownloadRecord::toJson() const {
    return JsonObjectWriter()
        .put("repoID", repoID)
        .put("revision", revision)
        .put("files", files)
        .take();
}

ModelDownloadRecord ModelDownloadRecord::fromJson(const Json& json) {
    const JsonObjectReader reader(json);
    return {reader.required<std::string>("repoID"), reader.required<std::string>("revision"),
            reader.required<std::vector<File>>("files")};
}

std::optional<ModelDownloadRecord> ModelDownloadRecord::read(const ModelFolder& folder) {
    const std::string name(fileName);
    if (!folder.openFile(name).valid()) {
        return std::nullopt;
    }
    const auto text = folder.readFile(name, kRecordLimit);
    if (!text) {
        throw ModelCacheError::recordInvalid();
    }
    try {
        return decodeJsonText<ModelDownloadRecord>(*text);
    } catch (const std::exception&) {
        throw ModelCacheError::recordInvalid();
    }
}

void ModelDownloadRecord::write(const ModelFolder& folder) const {
    folder.writeFileAtomically(std::string(fileName), encodeJsonText(*this));
}

} // namespace orlune
