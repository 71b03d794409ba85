#pragma once

#include "Core/Base/FileDescriptor.hpp"
#include "Core/Paths/PrivateDirectory.hpp"
#include "OrluneSpeech/Audio/AudioFormat.hpp"
#include "OrluneSpeech/Audio/FfmpegHandles.hpp"
#include "OrluneSpeech/Audio/PCMBuffer.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace orlune {

// Writes 16 kHz mono audio as AAC into an MPEG-4 file (FFmpeg's AAC encoder and mp4 muxer),
// the format of every take. The audio goes to a private temporary file (0600) beside the
// destination, which `close` completes, syncs and renames into place, so the destination
// never holds a half-written file. While the take runs the MPEG-4 file is fragmented: every
// second or so a fragment that plays on its own reaches the temporary file, so the file of a
// process that died mid-take still plays up to its last fragment (UnfinishedTakeFile completes
// it). `close` keeps the take as a plain MPEG-4 file with its whole index (Mpeg4Remux). The folder
// and the temporary file are opened once and used through their descriptors only: nothing swapped
// in under a name redirects the audio. Not thread-safe: one queue owns a writer.
class AacFileWriter {
public:
    // The fixed bit rate that stands for the other platform's "medium" encoder quality.
    static constexpr std::int64_t kBitRate = 32000;
    // The processing format `write` accepts: 32-bit float, 16,000 Hz, one channel.
    static AudioFormat processingFormat() { return AudioFormat::float32(16000, 1); }

    // Opens the encoder and the temporary file; the container follows `destination`'s
    // extension (".m4a" for takes). Throws AudioFileError.
    explicit AacFileWriter(std::filesystem::path destination);
    // An unclosed writer removes its temporary file: nothing reaches the destination.
    ~AacFileWriter();
    AacFileWriter(const AacFileWriter&) = delete;
    AacFileWriter& operator=(const AacFileWriter&) = delete;

    // Encodes the buffer's valid frames; throws AudioFileError for another format or when the
    // encoder or the file fails.
    void write(const PCMBuffer& buffer);

    // Encodes what is left, completes the file and moves it to the destination. Throws
    // AudioFileError, also when the temporary name no longer holds this writer's file; after a
    // failure the temporary file is gone. Called once.
    void close();

    // Frames accepted by `write` so far.
    std::int64_t framesWritten() const { return framesWritten_; }
    const std::filesystem::path& destination() const { return destination_; }

private:
    void encodeAvailable(bool flushAll);
    void sendFrame(const AVFrame* frame);
    void pushToFile();
    // The finished take rewritten as a plain file with its whole index, in a temporary file of
    // its own; none when that cannot be done.
    std::optional<TemporaryFile> plainCopy() const;
    void abandon() noexcept;

    std::filesystem::path destination_;
    FileDescriptor folder_;
    FileDescriptor file_;
    std::string temporaryName_;
    // The writer over `file_` goes after the container that uses it, and before `file_`.
    ffmpeg::CustomIoHandle io_;
    ffmpeg::OutputContextHandle format_;
    ffmpeg::CodecContextHandle codec_;
    ffmpeg::AudioFifoHandle fifo_;
    ffmpeg::FrameHandle frame_;
    ffmpeg::PacketHandle packet_;
    AVStream* stream_ = nullptr;
    std::int64_t nextPts_ = 0;
    std::int64_t framesWritten_ = 0;
    bool smallLastFrame_ = false;
    bool closed_ = false;
};

} // namespace orlune
