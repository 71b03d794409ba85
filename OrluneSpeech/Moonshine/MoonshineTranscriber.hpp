#pragma once

#include "OrluneSpeech/Moonshine/MoonshineLine.hpp"
#include "OrluneSpeech/Moonshine/MoonshineStream.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace orlune {

class MoonshineLibrary;

// A model loaded by the Moonshine library, freed with the object; its streams must go first.
// Not thread-safe: its owner (the model manager) makes one call at a time.
class MoonshineTranscriber {
public:
    using Options = std::vector<std::pair<std::string, std::string>>;

    // Loads the model from the files in `folder` (moonshine_load_transcriber_from_files with
    // MOONSHINE_API_VERSION). Throws MoonshineError.
    MoonshineTranscriber(std::shared_ptr<MoonshineLibrary> library,
                         const std::filesystem::path& folder, std::uint32_t modelArch,
                         const Options& options);
    ~MoonshineTranscriber();
    MoonshineTranscriber(const MoonshineTranscriber&) = delete;
    MoonshineTranscriber& operator=(const MoonshineTranscriber&) = delete;

    // Throws MoonshineError.
    std::unique_ptr<MoonshineStream> createStream(std::uint32_t flags, float updateInterval);
    // The lines of the whole buffer, in the library's order. Throws MoonshineError.
    std::vector<MoonshineLine> transcribeWithoutStreaming(std::span<const float> samples,
                                                          std::int32_t sampleRate,
                                                          std::uint32_t flags);

private:
    std::shared_ptr<MoonshineLibrary> library_;
    std::int32_t handle_ = -1;
};

} // namespace orlune
