#include "Models/Runtime/Llama/GGUFModelFile.hpp"

#include "Core/Base/FileDescriptor.hpp"
#include "Core/Text/NumberFormat.hpp"
#include "Models/Runtime/Llama/LlamaRuntimeError.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <system_error>

namespace orlune {

namespace {

namespace fs = std::filesystem;

// "GGUF", the version, the tensor count and the key-value count.
constexpr std::size_t kHeaderBytes = 4 + 4 + 8 + 8;

std::uint32_t littleEndian32(const unsigned char* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
           (static_cast<std::uint32_t>(bytes[2]) << 16) |
           (static_cast<std::uint32_t>(bytes[3]) << 24);
}

} // namespace

fs::path GGUFModelFile::find(const fs::path& folder) {
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) {
        throw LlamaRuntimeError::modelFileMissing();
    }
    std::optional<fs::path> found;
    for (const fs::directory_entry& entry : entries) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with('.') || !name.ends_with(kSuffix) || !entry.is_regular_file(error) ||
            entry.is_symlink(error)) {
            continue;
        }
        if (found) {
            throw LlamaRuntimeError::modelFileInvalid(name, "the folder holds two model files");
        }
        found = entry.path();
    }
    if (!found) {
        throw LlamaRuntimeError::modelFileMissing();
    }
    return *found;
}

void GGUFModelFile::checkHeader(const fs::path& file) {
    const std::string name = file.filename().string();
    const FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.valid()) {
        throw LlamaRuntimeError::loadFailed(name, std::generic_category().message(errno));
    }
    std::array<unsigned char, kHeaderBytes> header{};
    std::size_t got = 0;
    while (got < header.size()) {
        const auto n = ::read(fd.get(), header.data() + got, header.size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    if (got < header.size()) {
        throw LlamaRuntimeError::modelFileIncomplete(name);
    }
    if (std::memcmp(header.data(), "GGUF", 4) != 0) {
        throw LlamaRuntimeError::modelFileInvalid(name, "it is not a GGUF model");
    }
    const std::uint32_t version = littleEndian32(header.data() + 4);
    if (version != 2 && version != 3) {
        throw LlamaRuntimeError::modelFileInvalid(
            name, "GGUF version " + text::formatInteger(version) + " is not supported");
    }
}

} // namespace orlune
