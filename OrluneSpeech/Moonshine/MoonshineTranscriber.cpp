#include "OrluneSpeech/Moonshine/MoonshineTranscriber.hpp"

#include "OrluneSpeech/Moonshine/MoonshineError.hpp"
#include "OrluneSpeech/Moonshine/MoonshineLibrary.hpp"

namespace orlune {

MoonshineTranscriber::MoonshineTranscriber(std::shared_ptr<MoonshineLibrary> library,
                                           const std::filesystem::path& folder,
                                           std::uint32_t modelArch, const Options& options)
    : library_(std::move(library)) {
    std::vector<moonshine_option> raw;
    raw.reserve(options.size());
    for (const auto& [name, value] : options) {
        raw.push_back({name.c_str(), value.c_str()});
    }
    const std::int32_t handle = library_->loadTranscriberFromFiles(
        folder.c_str(), modelArch, raw.empty() ? nullptr : raw.data(), raw.size(),
        MOONSHINE_API_VERSION);
    if (handle < 0) {
        throw MoonshineError::from(*library_, handle);
    }
    handle_ = handle;
}

MoonshineTranscriber::~MoonshineTranscriber() {
    library_->freeTranscriber(handle_);
}

std::unique_ptr<MoonshineStream> MoonshineTranscriber::createStream(std::uint32_t flags,
                                                                    float updateInterval) {
    return std::make_unique<MoonshineStream>(library_, handle_, flags, updateInterval);
}

std::vector<MoonshineLine>
MoonshineTranscriber::transcribeWithoutStreaming(std::span<const float> samples,
                                                 std::int32_t sampleRate, std::uint32_t flags) {
    moonshine_transcript* transcript = nullptr;
    const std::int32_t code = library_->transcribeWithoutStreaming(
        handle_, samples.data(), samples.size(), sampleRate, flags, &transcript);
    if (code < 0) {
        throw MoonshineError::from(*library_, code);
    }
    std::vector<MoonshineLine> lines;
    if (transcript != nullptr) {
        for (std::uint64_t i = 0; i < transcript->line_count; ++i) {
            const moonshine_line& raw = transcript->lines[i];
            lines.push_back(
                {raw.id, raw.text != nullptr ? raw.text : "", raw.is_complete != 0, raw.speaker});
        }
    }
    return lines;
}

} // namespace orlune
