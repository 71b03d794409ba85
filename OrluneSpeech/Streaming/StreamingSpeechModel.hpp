#pragma once

#include "Core/Base/RawEnum.hpp"
#include "Core/Engines/SpeechEngineKind.hpp"
#include "Core/Records/TranscriptionEngine.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlune {

// The two streaming neural speech models run through the speech-model kit: the one place that
// holds what differs between them. Stored by raw value ("nemotron", "parakeet"); pure.
enum class StreamingSpeechModel { nemotron, parakeet };

template <>
struct EnumTable<StreamingSpeechModel> {
    using E = StreamingSpeechModel;
    static constexpr std::array cases{
        std::pair{E::nemotron, std::string_view("nemotron")},
        std::pair{E::parakeet, std::string_view("parakeet")},
    };
};

// The model of a streaming engine kind; none for the other kinds.
std::optional<StreamingSpeechModel> streamingSpeechModel(SpeechEngineKind kind);
SpeechEngineKind engineKind(StreamingSpeechModel model);

// The kit's variant: "nemotron-560ms", "parakeet-unified-320ms".
std::string_view variantID(StreamingSpeechModel model);
// "Nemotron Streaming (NVIDIA)", "Parakeet Unified (NVIDIA)".
std::string_view displayName(StreamingSpeechModel model);
TranscriptionEngine transcriptionEngine(StreamingSpeechModel model);
// Decimal bytes shown before a download: 800,000,000 and 850,000,000.
std::int64_t downloadSizeBytes(StreamingSpeechModel model);
// downloadSizeBytes as a file-size text ("800 MB").
std::string downloadSizeText(StreamingSpeechModel model);
// Installed memory below which the model is not offered: 8 GiB and 4 GiB.
constexpr std::uint64_t minimumPhysicalMemory(StreamingSpeechModel model) {
    return model == StreamingSpeechModel::nemotron ? 8ULL << 30 : 4ULL << 30;
}
// Whether `physicalMemory` bytes reach the model's floor.
bool fits(StreamingSpeechModel model, std::uint64_t physicalMemory);
// The text shown after the model's name when it cannot run: the memory it needs when it does
// not fit, else that it needs a streaming speech runtime.
std::string unsupportedReason(StreamingSpeechModel model, std::uint64_t physicalMemory);
// Both models take identifiers whose first two letters are "en", in any case.
bool streamingModelSupportsLocale(std::string_view localeIdentifier);

// The model's folder below "NeuralSpeech/Models" in the data folder, where the kit keeps it:
// "nemotron-streaming/560ms", "parakeet-unified-en-0.6b".
std::string_view repositoryFolder(StreamingSpeechModel model);
// The names, relative to the model folder, that a downloaded model has: the speech runtime's
// four files of its export (encoder, decoder, joiner, token table, in that order), Nemotron's
// streaming and Parakeet's non-streaming one.
std::vector<std::string> requiredFiles(StreamingSpeechModel model);

} // namespace orlune

template <>
struct std::hash<orlune::StreamingSpeechModel> {
    std::size_t operator()(orlune::StreamingSpeechModel model) const noexcept {
        return std::hash<std::string_view>{}(orlune::rawValue(model));
    }
};
