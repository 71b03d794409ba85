#include "OrluneSpeech/Keyboard/KeyboardTakeAudioRecorder.hpp"

#include "Core/Base/FileDescriptor.hpp"
#include "Core/Log/OrluneLog.hpp"
#include "Core/Paths/PrivateDirectory.hpp"
#include "Core/Services/AudioFileStoring.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace orlune {

namespace {

std::error_code lastError() {
    return {errno, std::generic_category()};
}

// The whole content of a regular file, read without following a link in its place.
std::optional<std::string> readRegularFile(const std::filesystem::path& path,
                                           std::error_code& error) {
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!file.valid() || ::fstat(file.get(), &info) != 0) {
        error = lastError();
        return std::nullopt;
    }
    if (!S_ISREG(info.st_mode)) {
        error = std::make_error_code(std::errc::invalid_argument);
        return std::nullopt;
    }
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    char chunk[1 << 16];
    for (;;) {
        const ssize_t count = ::read(file.get(), chunk, sizeof chunk);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            error = lastError();
            return std::nullopt;
        }
        if (count == 0) {
            return bytes;
        }
        bytes.append(chunk, static_cast<std::size_t>(count));
    }
}

} // namespace

KeyboardTakeAudioRecorder::KeyboardTakeAudioRecorder(std::shared_ptr<AudioFileStoring> store)
    : store_(std::move(store)) {}

Task<void> KeyboardTakeAudioRecorder::start(Uuid id) {
    {
        std::lock_guard guard(lock_);
        id_ = id;
        audio_.reset();
        failureMessage_.reset();
    }
    co_return;
}

Task<std::optional<RecordedAudio>> KeyboardTakeAudioRecorder::stop() {
    std::optional<RecordedAudio> kept;
    {
        std::lock_guard guard(lock_);
        id_.reset();
        kept = audio_;
    }
    co_return kept;
}

std::optional<std::string> KeyboardTakeAudioRecorder::failureMessage() const {
    std::lock_guard guard(lock_);
    return failureMessage_;
}

void KeyboardTakeAudioRecorder::retainTake(const KeyboardAudioTake& take) {
    std::lock_guard guard(lock_);
    if (!id_) {
        failureMessage_ = kNotStartedMessage;
        OrluneLog::audio().error("Keyboard audio arrived before its recording ID");
        return;
    }
    const std::string filename = store_->makeFilename(*id_);
    std::error_code error;
    // Same rule as the microphone recorder: a folder that is not private is never written into.
    if (!store_->ensureDirectory()) {
        error = std::make_error_code(std::errc::permission_denied);
    } else if (const std::optional<std::string> bytes = readRegularFile(take.url, error)) {
        // Written under a private temporary name and renamed over the store's file, so a second
        // take for the same recording replaces the first whole, and a failure leaves it intact.
        writeFileAtomically(store_->url(filename), *bytes, error);
    }
    if (error) {
        failureMessage_ = kCouldNotSaveMessage;
        OrluneLog::audio().error("Could not retain keyboard audio: " + error.message());
        return;
    }
    audio_ = RecordedAudio::fromSeconds(filename, take.duration);
}

} // namespace orlune
