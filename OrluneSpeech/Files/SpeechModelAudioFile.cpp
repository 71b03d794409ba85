/*
 * Cuts the decoder's float samples, which come in pieces of varying size, into chunks of
 * kChunkFrames frames. The constructor checks the path, opens the decoder and reads the first
 * piece at once, so a file without samples fails there. After that nextBuffer copies from
 * pending_, starting at offset_, and calls refill when the piece is used up.
 */
#include "OrluneSpeech/Files/SpeechModelAudioFile.hpp"

#include "Core/Async/Cancellation.hpp"

#include <algorithm>
#include <cmath>
#include <system_error>

namespace orlune {

namespace {

std::string describe(SpeechModelAudioFile::Failure failure) {
    switch (failure) {
    case SpeechModelAudioFile::Failure::invalidFile:
        return "Choose a local audio file.";
    case SpeechModelAudioFile::Failure::invalidFormat:
        return "This audio file is empty or has an unsupported format.";
    case SpeechModelAudioFile::Failure::incompleteRead:
        return "The audio file could not be read completely.";
    case SpeechModelAudioFile::Failure::conversionFailed:
        return "The audio could not be converted for transcription.";
    }
    return {};
}

// Checked before FFmpeg sees the file, so that a folder or a link gets the plain answer.
const std::filesystem::path& requireRegularFile(const std::filesystem::path& file) {
    std::error_code error;
    // Looks at the link itself, so a symbolic link is refused below although AudioFileInput would
    // follow it.
    const std::filesystem::file_status status = std::filesystem::symlink_status(file, error);
    if (error || status.type() == std::filesystem::file_type::not_found) {
        throw std::filesystem::filesystem_error(
            "cannot read the audio file", file,
            error ? error : std::make_error_code(std::errc::no_such_file_or_directory));
    }
    if (status.type() != std::filesystem::file_type::regular) {
        throw SpeechModelAudioFile::Error(SpeechModelAudioFile::Failure::invalidFile);
    }
    // Returned so that the check can sit in the constructor's initializer and run before the
    // decoder opens the file.
    return file;
}

} // namespace

SpeechModelAudioFile::Error::Error(Failure failure)
    : failure_(failure)
    , description_(describe(failure)) {}

SpeechModelAudioFile::SpeechModelAudioFile(const std::filesystem::path& file)
    : decoder_(requireRegularFile(file), AudioFileDecoder::Samples::float32) {
    if (!refill()) {
        throw Error(Failure::invalidFormat);
    }
}

bool SpeechModelAudioFile::refill() {
    while (!finished_) {
        offset_ = 0;
        if (!decoder_.read(pending_)) {
            finished_ = true;
            pending_.clear();
            return false;
        }
        // An empty piece is not the end: the loop reads on, so true means at least one sample is
        // waiting.
        if (!pending_.empty()) {
            return true;
        }
    }
    return false;
}

std::optional<PCMBuffer> SpeechModelAudioFile::nextBuffer() {
    checkCancellation();
    std::optional<PCMBuffer> chunk = PCMBuffer::make(format(), kChunkFrames);
    if (!chunk) {
        throw Error(Failure::invalidFormat);
    }
    // Chunks are filled across the decoder's own pieces, so only the last one is short.
    std::uint32_t frames = 0;
    const std::span<float> out = chunk->floatChannel(0);
    // A piece of 8,192 samples fills five chunks (8,000); the 192 left start the sixth, which
    // takes 1,408 from the next piece. After the end, finished_ makes refill answer false without
    // another read.
    while (frames < kChunkFrames && (offset_ < pending_.size() || refill())) {
        const std::size_t take =
            std::min<std::size_t>(kChunkFrames - frames, pending_.size() - offset_);
        const auto first = pending_.begin() + static_cast<std::ptrdiff_t>(offset_);
        const auto last = first + static_cast<std::ptrdiff_t>(take);
        if (!std::all_of(first, last, [](float sample) { return std::isfinite(sample); })) {
            throw Error(Failure::invalidFormat);
        }
        std::copy(first, last, out.begin() + frames);
        frames += static_cast<std::uint32_t>(take);
        offset_ += take;
    }
    if (frames == 0) {
        return std::nullopt;
    }
    // 4,000 samples in all give chunks of 1,600, 1,600 and 800 frames.
    chunk->setFrameLength(frames);
    return chunk;
}

} // namespace orlune
