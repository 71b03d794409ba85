#pragma once

#include "Core/Errors/LocalizedError.hpp"
#include "OrluneSpeech/Audio/AudioFormat.hpp"
#include "OrluneSpeech/Audio/PCMBuffer.hpp"
#include "OrluneSpeech/Files/AudioFileDecoder.hpp"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orlune {

// A local audio file read in the speech models' input format, 16 kHz mono 32-bit float, as
// consecutive chunks of at most 1,600 frames (0.1 s), so a file of any length is never held in
// memory whole. Not thread-safe: one task opens it and takes its chunks in turn; not reused after
// it threw.
class SpeechModelAudioFile {
public:
    static constexpr std::uint32_t kChunkFrames = 1600;
    static constexpr int kSampleRate = AudioFileDecoder::kSampleRate;

    enum class Failure { invalidFile, invalidFormat, incompleteRead, conversionFailed };

    // The file's own failures, each with its fixed text.
    class Error : public std::exception, public LocalizedError {
    public:
        explicit Error(Failure failure);
        Failure failure() const { return failure_; }
        std::optional<std::string> errorDescription() const override { return description_; }
        const char* what() const noexcept override { return description_.c_str(); }
        bool operator==(const Error& other) const { return failure_ == other.failure_; }

    private:
        Failure failure_;
        std::string description_;
    };

    // The format of every chunk.
    static AudioFormat format() { return AudioFormat::float32(kSampleRate, 1); }

    // Opens `file`, which must be a regular file (not a link, folder or device): Error
    // invalidFile otherwise. A missing file throws std::filesystem::filesystem_error. A file
    // FFmpeg cannot read throws AudioFileReadError; one that holds no audio frames throws
    // invalidFormat.
    explicit SpeechModelAudioFile(const std::filesystem::path& file);

    // The next chunk, 1 to 1,600 frames of finite samples, or none once the file is exhausted
    // (then on every later call). Throws Cancelled when the calling task is cancelled, Error
    // invalidFormat for a sample that is not finite, AudioFileReadError when decoding fails.
    std::optional<PCMBuffer> nextBuffer();

private:
    // Refills `pending_` from the decoder; false once it has nothing more.
    bool refill();

    AudioFileDecoder decoder_;
    std::vector<float> pending_;
    std::size_t offset_ = 0;
    bool finished_ = false;
};

} // namespace orlune
