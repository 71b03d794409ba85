#include "OrluneData/KeyboardVoice/KeyboardVoiceStorage.hpp"

#include "Core/Json/JsonCoding.hpp"
#include "Core/Json/JsonDecodingError.hpp"
#include "Core/Paths/PrivateDirectory.hpp"
#include "Core/Paths/SmallFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <string>
#include <system_error>

namespace orlune {

namespace {

[[noreturn]] void throwErrno() {
    throw std::system_error(errno, std::generic_category());
}

void ensureFolder(const std::filesystem::path& dir) {
    std::error_code error;
    if (!ensurePrivateDirectory(dir, error)) {
        throw std::system_error(error);
    }
}

} // namespace

void KeyboardVoiceStorage::checkFinite(Date now) {
    if (!std::isfinite(now.secondsSinceReferenceDate())) {
        throw KeyboardVoiceError::invalidValue();
    }
}

FileLock KeyboardVoiceStorage::acquireLock() const {
    if (options_.privateContainer && directory_.has_parent_path()) {
        ensureFolder(directory_.parent_path());
    }
    ensureFolder(directory_);
    return FileLock::acquire(directory_ / lockFileName, options_.lockWait);
}

std::optional<KeyboardVoiceEnvelope> KeyboardVoiceStorage::readEnvelope() const {
    // Never through a link, never waiting on a FIFO while the lock is held, never more than an
    // envelope can be.
    const SmallFile file =
        SmallFile::read(directory_ / envelopeFileName, {.maximumBytes = maximumEnvelopeBytes});
    switch (file.status) {
    case SmallFile::Status::ok:
        break;
    case SmallFile::Status::missing:
        return std::nullopt;
    case SmallFile::Status::notRegular:
    case SmallFile::Status::tooLarge:
        throw KeyboardVoiceError::corruptData();
    case SmallFile::Status::otherOwner:
    case SmallFile::Status::failed:
        throw std::system_error(file.error, std::generic_category());
    }
    const std::string& bytes = file.bytes;
    KeyboardVoiceEnvelope envelope;
    try {
        envelope = decodeJsonText<KeyboardVoiceEnvelope>(bytes);
    } catch (const JsonDecodingError&) {
        throw KeyboardVoiceError::corruptData();
    }
    if (envelope.version != KeyboardVoiceEnvelope::currentVersion) {
        throw KeyboardVoiceError::unsupportedVersion();
    }
    if (!envelope.isValid()) {
        throw KeyboardVoiceError::corruptData();
    }
    return envelope;
}

void KeyboardVoiceStorage::writeEnvelope(const KeyboardVoiceEnvelope& envelope) const {
    const std::string bytes = encodeJsonText(envelope);
    const auto path = directory_ / envelopeFileName;
    std::error_code error;
    // The temporary file is created 0600 before a byte is written, fsynced, then renamed.
    if (!writeFileAtomically(path, bytes, error)) {
        throw std::system_error(error);
    }
    if (::fchmodat(AT_FDCWD, path.c_str(), 0600, 0) != 0) {
        throwErrno();
    }
}

std::optional<KeyboardVoiceEnvelope>
KeyboardVoiceStorage::readAged(Date now, UnreadableFile unreadable) const {
    std::optional<KeyboardVoiceEnvelope> envelope;
    try {
        envelope = readEnvelope();
    } catch (const KeyboardVoiceError& error) {
        if (unreadable != UnreadableFile::setAside ||
            error.kind() != KeyboardVoiceError::Kind::corruptData) {
            throw;
        }
        setAsideUnreadableFile();
        return std::nullopt;
    }
    if (envelope) {
        KeyboardVoiceEnvelope aged = *envelope;
        if (aged.expire(now)) {
            // Kept even when the operation's own step fails afterwards.
            writeEnvelope(aged);
            envelope = std::move(aged);
        }
    }
    return envelope;
}

void KeyboardVoiceStorage::writeIfChanged(const std::optional<KeyboardVoiceEnvelope>& envelope,
                                          const std::optional<KeyboardVoiceEnvelope>& kept) const {
    if (envelope && envelope != kept) {
        writeEnvelope(*envelope);
    }
}

void KeyboardVoiceStorage::setAsideUnreadableFile() const {
    const auto from = directory_ / envelopeFileName;
    const auto to = directory_ / setAsideFileName;
    if (::rename(from.c_str(), to.c_str()) != 0 && errno != ENOENT) {
        throwErrno();
    }
}

} // namespace orlune
