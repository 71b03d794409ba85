#include "OrluneData/KeyboardVoice/KeyboardVoiceStorage.hpp"

#include "Core/Json/JsonCoding.hpp"
#include "Core/Json/JsonDecodingError.hpp"
#include "Core/Paths/PrivateDirectory.hpp"
#include "Core/Paths/SmallFile.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <string>
#include <system_error>
#include <thread>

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

// The pause between two tries of a lock the other process holds; short, as the other side
// holds it only for one read-modify-write.
constexpr auto kLockRetryPause = std::chrono::milliseconds(2);

} // namespace

KeyboardVoiceStorage::Lock::~Lock() {
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
}

void KeyboardVoiceStorage::checkFinite(Date now) {
    if (!std::isfinite(now.secondsSinceReferenceDate())) {
        throw KeyboardVoiceError::invalidValue();
    }
}

KeyboardVoiceStorage::Lock KeyboardVoiceStorage::acquireLock() const {
    if (options_.privateContainer && directory_.has_parent_path()) {
        ensureFolder(directory_.parent_path());
    }
    ensureFolder(directory_);
    const auto path = directory_ / lockFileName;
    // O_NOFOLLOW: a link planted in place of the lock file is refused, not followed.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        throwErrno();
    }
    // Never a blocking wait: the other process may hang while it holds the lock.
    const auto deadline = std::chrono::steady_clock::now() + options_.lockWait;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int failure = errno;
        if (failure == EINTR) {
            continue;
        }
        if (failure != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
            ::close(fd);
            throw std::system_error(failure, std::generic_category());
        }
        std::this_thread::sleep_for(kLockRetryPause);
    }
    return Lock(fd);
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
