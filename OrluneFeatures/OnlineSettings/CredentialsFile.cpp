#include "OrluneFeatures/OnlineSettings/CredentialsFile.hpp"

#include "Core/Paths/SmallFile.hpp"
#include "Core/Text/Utf16.hpp"

namespace orlune {

std::optional<std::string> CredentialsFile::read(const std::filesystem::path& path) {
    // A path the user picked: a link is followed, a FIFO picked by mistake must not hang.
    SmallFile file = SmallFile::read(path, {.maximumBytes = maximumBytes, .followLinks = true});
    if (!file.ok() || !text::isValidUtf8(file.bytes)) {
        return std::nullopt;
    }
    return std::move(file.bytes);
}

} // namespace orlune
