#include "Models/Cache/ModelFolderVerifier.hpp"

#include "Core/Async/Cancellation.hpp"
#include "Core/Base/Sha256.hpp"
#include "Models/Cache/ModelCacheError.hpp"
#include "Models/Cache/ModelDownloadRecord.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace orlune {
namespace {

// Whether the open file holds exactly `size` bytes with the digest `sha256`.
bool matches(int fd, std::int64_t size, const std::string& sha256) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || static_cast<std::int64_t>(info.st_size) != size) {
        return false;
    }
    Sha256Hasher hasher;
    std::vector<char> buffer(1024 * 1024);
    std::int64_t total = 0;
    for (;;) {
        checkCancellation();
        const auto got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (got == 0) {
            break;
        }
        hasher.update(buffer.data(), static_cast<std::size_t>(got));
        total += got;
    }
    return total == size && hasher.finalHex() == sha256;
}

} // namespace

void ModelFolderVerifier::verify(const ModelFolder& folder, std::string_view repoID,
                                 const std::optional<RewriteModelExport>& pinned) {
    const std::optional<ModelDownloadRecord> record = ModelDownloadRecord::read(folder);
    if (!record) {
        throw ModelCacheError::recordMissing();
    }
    if (record->repoID != repoID || record->files.empty()) {
        throw ModelCacheError::recordInvalid();
    }
    if (pinned) {
        const auto file = std::find_if(
            record->files.begin(), record->files.end(),
            [&pinned](const ModelDownloadRecord::File& f) { return f.name == pinned->fileName; });
        if (file == record->files.end()) {
            throw ModelCacheError::fileMissing(pinned->fileName);
        }
        if (file->size != pinned->size || (pinned->sha256 && file->sha256 != *pinned->sha256)) {
            throw ModelCacheError::fileDamaged(pinned->fileName);
        }
    }
    for (const ModelDownloadRecord::File& file : record->files) {
        const FileDescriptor fd = folder.openFile(file.name);
        if (!fd.valid()) {
            throw ModelCacheError::fileMissing(file.name);
        }
        if (!matches(fd.get(), file.size, file.sha256)) {
            throw ModelCacheError::fileDamaged(file.name);
        }
    }
}

} // namespace orlune
