#include "OrluneSpeech/Audio/DescriptorIo.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace orlune::ffmpeg {

namespace {

constexpr int kBufferSize = 64 * 1024;

// The descriptor travels in FFmpeg's opaque pointer, which then stays valid when the owner moves.
void* asOpaque(int fd) {
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(fd));
}

int descriptorOf(void* opaque) {
    return static_cast<int>(reinterpret_cast<std::intptr_t>(opaque));
}

int readPacket(void* opaque, std::uint8_t* buffer, int size) {
    while (true) {
        const ssize_t got = ::read(descriptorOf(opaque), buffer, static_cast<std::size_t>(size));
        if (got > 0) {
            return static_cast<int>(got);
        }
        if (got == 0) {
            return AVERROR_EOF;
        }
        if (errno != EINTR) {
            return AVERROR(errno);
        }
    }
}

int writePacket(void* opaque, std::uint8_t* buffer, int size) {
    int done = 0;
    while (done < size) {
        const ssize_t put =
            ::write(descriptorOf(opaque), buffer + done, static_cast<std::size_t>(size - done));
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            return AVERROR(errno);
        }
        done += static_cast<int>(put);
    }
    return done;
}

std::int64_t seekTo(void* opaque, std::int64_t offset, int whence) {
    const int fd = descriptorOf(opaque);
    if ((whence & AVSEEK_SIZE) != 0) {
        struct stat info {};
        return ::fstat(fd, &info) == 0 ? static_cast<std::int64_t>(info.st_size) : AVERROR(errno);
    }
    const off_t at = ::lseek(fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : static_cast<std::int64_t>(at);
}

CustomIoHandle make(int fd, bool writing) {
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
    if (buffer == nullptr) {
        return nullptr;
    }
    CustomIoHandle io(avio_alloc_context(buffer, kBufferSize, writing ? 1 : 0, asOpaque(fd),
                                         writing ? nullptr : &readPacket,
                                         writing ? &writePacket : nullptr, &seekTo));
    if (!io) {
        av_free(buffer);
    }
    return io;
}

} // namespace

CustomIoHandle descriptorReader(int fd) {
    return make(fd, false);
}

CustomIoHandle descriptorWriter(int fd) {
    return make(fd, true);
}

} // namespace orlune::ffmpeg
