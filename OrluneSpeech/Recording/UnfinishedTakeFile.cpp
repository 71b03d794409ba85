#include "OrluneSpeech/Recording/UnfinishedTakeFile.hpp"

#include "Core/Audio/AudioFileStore.hpp"
#include "OrluneSpeech/Audio/AacFileWriter.hpp"
#include "OrluneSpeech/Audio/AudioFileError.hpp"
#include "OrluneSpeech/Files/AudioFileDecoder.hpp"
#include "OrluneSpeech/Files/AudioFileReadError.hpp"

#include <memory>
#include <system_error>
#include <vector>

namespace orlune {

namespace {

constexpr std::string_view kMarker = ".tmp-";

} // namespace

std::optional<std::string> UnfinishedTakeFile::takeFilename(std::string_view name) {
    if (!name.starts_with('.')) {
        return std::nullopt;
    }
    const std::size_t marker = name.find(kMarker);
    if (marker == std::string_view::npos) {
        return std::nullopt;
    }
    std::string take(name.substr(1, marker - 1));
    if (!AudioFileStore::isAcceptedFilename(take)) {
        return std::nullopt;
    }
    return take;
}

double UnfinishedTakeFile::complete(const std::filesystem::path& unfinished,
                                    const std::filesystem::path& destination) {
    std::error_code error;
    if (std::filesystem::symlink_status(destination, error).type() !=
        std::filesystem::file_type::not_found) {
        throw AudioFileError("cannot complete " + unfinished.string() + ": " +
                             destination.string() + " already exists");
    }
    // The unfinished file is read only as far as it decodes: a fragment cut short by the kill
    // ends it, and a file that does not open holds no audio.
    std::unique_ptr<AacFileWriter> writer;
    std::int64_t frames = 0;
    try {
        AudioFileDecoder decoder(unfinished, AudioFileDecoder::Samples::float32);
        std::vector<float> chunk;
        while (true) {
            try {
                if (!decoder.read(chunk)) {
                    break;
                }
            } catch (const AudioFileReadError&) {
                break;
            }
            if (chunk.empty()) {
                continue;
            }
            const auto length = static_cast<std::uint32_t>(chunk.size());
            std::optional<PCMBuffer> buffer =
                PCMBuffer::make(AacFileWriter::processingFormat(), length);
            if (!buffer) {
                throw AudioFileError("out of memory while completing " + unfinished.string());
            }
            buffer->setFrameLength(length);
            std::copy(chunk.begin(), chunk.end(), buffer->floatChannel(0).begin());
            if (!writer) {
                writer = std::make_unique<AacFileWriter>(destination);
            }
            writer->write(*buffer);
            frames += length;
        }
    } catch (const AudioFileReadError&) {
        // Not even a header that opens: no audio.
    }
    if (!writer) {
        return 0;
    }
    writer->close();
    std::filesystem::remove(unfinished, error);
    return static_cast<double>(frames) / 16000.0;
}

} // namespace orlune
