#include "OrluneSpeech/Online/OnlineAudioFile.hpp"

#include "Core/Base/FileDescriptor.hpp"
#include "Core/Text/CaseMapping.hpp"
#include "Core/Transcription/OnlineTranscriptionError.hpp"
#include "OrluneSpeech/Files/AudioFileInput.hpp"
#include "OrluneSpeech/Files/AudioFileReadError.hpp"
#include "OrluneSpeech/Online/DetachedWork.hpp"
#include "OrluneSpeech/Online/OnlineWaveEncoder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace orlune {

namespace {

using Error = OnlineTranscriptionError;

// Re-encoded audio for a service that does not take the file's own format is capped at an hour,
// whatever the caller allows.
constexpr double kReencodedMaximumDuration = 3600;

// Opens an upload candidate for reading: a link the user picked is followed, a pipe is not
// waited on, and only a regular file with at least one byte is accepted.
FileDescriptor openRegularFile(const std::filesystem::path& file, std::int64_t& size) {
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info {};
    if (!fd.valid() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_size <= 0) {
        throw Error(Error::Kind::unreadableAudio);
    }
    size = static_cast<std::int64_t>(info.st_size);
    return fd;
}

void requireKnownExtension(const std::filesystem::path& file) {
    if (!OnlineAudioFile::mimeTypes().contains(OnlineAudioFile::extensionOf(file))) {
        throw Error(Error::Kind::unsupportedAudio);
    }
}

} // namespace

const std::map<std::string, std::string>& OnlineAudioFile::mimeTypes() {
    static const std::map<std::string, std::string> table{
        {"wav", "audio/wav"},   {"mp3", "audio/mpeg"}, {"m4a", "audio/mp4"},   {"mp4", "audio/mp4"},
        {"flac", "audio/flac"}, {"ogg", "audio/ogg"},  {"webm", "audio/webm"},
    };
    return table;
}

std::string OnlineAudioFile::extensionOf(const std::filesystem::path& file) {
    const std::string extension = file.extension().string();
    return extension.empty() ? std::string() : text::lowercased(extension.substr(1));
}

Task<OnlineAudioFile> OnlineAudioFile::read(std::filesystem::path file,
                                            OnlineTranscriptionProvider provider,
                                            double maximumDuration) {
    requireKnownExtension(file);
    std::function<OnlineAudioFile(std::stop_token)> work = [file, provider,
                                                            maximumDuration](std::stop_token stop) {
        return readNow(file, provider, maximumDuration, stop);
    };
    OnlineAudioFile audio = co_await runDetached(std::move(work));
    checkCancellation();
    co_return audio;
}

OnlineAudioFile OnlineAudioFile::readNow(const std::filesystem::path& file,
                                         OnlineTranscriptionProvider provider,
                                         double maximumDuration, const std::stop_token& stop) {
    requireKnownExtension(file);
    throwIfStopped(stop);
    const OnlineTranscriptionCapabilities limits = capabilities(provider);
    const std::int64_t maximumBytes = limits.maximumRequestAudioBytes;
    if (fileSize(file) > maximumBytes) {
        throw Error(Error::Kind::audioTooLarge);
    }
    checkDuration(file, maximumDuration);
    throwIfStopped(stop);

    const std::string extension = extensionOf(file);
    if (provider == OnlineTranscriptionProvider::azureMAI &&
        !limits.acceptedExtensions.contains(extension)) {
        std::vector<std::uint8_t> pcm;
        OnlineWaveEncoder::encodePCM(
            file, kReencodedMaximumDuration,
            [&pcm, maximumBytes](std::span<const std::uint8_t> piece) {
                OnlineWaveEncoder::append(piece, pcm, maximumBytes);
            },
            stop);
        return wav(pcm);
    }
    std::vector<std::uint8_t> bytes = readBytes(file, maximumBytes);
    throwIfStopped(stop);
    return {std::move(bytes), extension, mimeTypes().at(extension)};
}

std::int64_t OnlineAudioFile::fileSize(const std::filesystem::path& file) {
    requireKnownExtension(file);
    std::int64_t size = 0;
    openRegularFile(file, size);
    return size;
}

double OnlineAudioFile::checkDuration(const std::filesystem::path& file, double maximumDuration) {
    double seconds = 0;
    try {
        const AudioFileInput input(file);
        seconds = input.statedSeconds();
    } catch (const AudioFileReadError& error) {
        throw Error(error.reason() == AudioFileReadError::Reason::noAudioStream
                        ? Error::Kind::unsupportedAudio
                        : Error::Kind::unreadableAudio);
    }
    if (!std::isfinite(seconds) || seconds <= 0) {
        throw Error(Error::Kind::unreadableAudio);
    }
    if (seconds > maximumDuration) {
        throw Error(Error::Kind::audioTooLong);
    }
    return seconds;
}

std::vector<std::uint8_t> OnlineAudioFile::readBytes(const std::filesystem::path& file,
                                                     std::int64_t maximumBytes) {
    std::int64_t size = 0;
    const FileDescriptor fd = openRegularFile(file, size);
    const auto limit = static_cast<std::size_t>(std::max<std::int64_t>(maximumBytes, 0));
    // Sized from the measurement, so a file that fits is read without a copy.
    std::vector<std::uint8_t> bytes(std::min(limit, static_cast<std::size_t>(size)));
    std::size_t filled = 0;
    const auto readInto = [&fd](std::uint8_t* at, std::size_t count) {
        for (;;) {
            const ssize_t n = ::read(fd.get(), at, count);
            if (n >= 0) {
                return static_cast<std::size_t>(n);
            }
            if (errno != EINTR) {
                throw Error(Error::Kind::unreadableAudio);
            }
        }
    };
    for (;;) {
        if (filled < bytes.size()) {
            const std::size_t n = readInto(bytes.data() + filled, bytes.size() - filled);
            if (n == 0) {
                break;
            }
            filled += n;
            continue;
        }
        // Full: one byte more tells whether the file goes on (it may have grown since).
        std::uint8_t probe = 0;
        if (readInto(&probe, 1) == 0) {
            break;
        }
        if (filled + 1 > limit) {
            throw Error(Error::Kind::audioTooLarge);
        }
        bytes.resize(std::min(limit, std::max<std::size_t>(bytes.size() * 2, 4096)));
        bytes[filled++] = probe;
    }
    bytes.resize(filled);
    if (bytes.empty()) {
        throw Error(Error::Kind::unreadableAudio);
    }
    return bytes;
}

OnlineAudioFile OnlineAudioFile::wav(std::span<const std::uint8_t> pcm) {
    const OnlineWaveEncoder::Header header =
        OnlineWaveEncoder::header(static_cast<std::uint32_t>(pcm.size()));
    OnlineAudioFile file;
    file.data.resize(header.size() + pcm.size());
    std::copy(header.begin(), header.end(), file.data.begin());
    std::copy(pcm.begin(), pcm.end(),
              file.data.begin() + static_cast<std::ptrdiff_t>(header.size()));
    file.fileExtension = "wav";
    file.mimeType = "audio/wav";
    return file;
}

} // namespace orlune
