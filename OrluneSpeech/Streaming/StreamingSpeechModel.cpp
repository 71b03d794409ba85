#include "OrluneSpeech/Streaming/StreamingSpeechModel.hpp"

namespace orlune {

std::optional<StreamingSpeechModel> streamingSpeechModel(SpeechEngineKind kind) {
    switch (kind) {
    case SpeechEngineKind::nemotron:
        return StreamingSpeechModel::nemotron;
    case SpeechEngineKind::parakeet:
        return StreamingSpeechModel::parakeet;
    case SpeechEngineKind::moonshine:
    case SpeechEngineKind::appleSpeechAnalyzer:
    case SpeechEngineKind::online:
        break;
    }
    return std::nullopt;
}

SpeechEngineKind engineKind(StreamingSpeechModel model) {
    return model == StreamingSpeechModel::nemotron ? SpeechEngineKind::nemotron
                                                   : SpeechEngineKind::parakeet;
}

std::string_view variantID(StreamingSpeechModel model) {
    return model == StreamingSpeechModel::nemotron ? "nemotron-560ms" : "parakeet-unified-320ms";
}

std::string_view displayName(StreamingSpeechModel model) {
    return displayName(engineKind(model));
}

TranscriptionEngine transcriptionEngine(StreamingSpeechModel model) {
    return transcriptionEngine(engineKind(model));
}

std::int64_t downloadSizeBytes(StreamingSpeechModel model) {
    return downloadBytes(engineKind(model)).value_or(0);
}

std::string downloadSizeText(StreamingSpeechModel model) {
    return downloadSizeText(engineKind(model)).value_or("");
}

bool fits(StreamingSpeechModel model, std::uint64_t physicalMemory) {
    return physicalMemory >= minimumPhysicalMemory(model);
}

std::string unsupportedReason(StreamingSpeechModel model, std::uint64_t physicalMemory) {
    if (fits(model, physicalMemory)) {
        return "needs a streaming speech runtime and a supported OS";
    }
    return "needs at least " + std::to_string(minimumPhysicalMemory(model) >> 30) + " GB memory";
}

bool streamingModelSupportsLocale(std::string_view localeIdentifier) {
    // Only "E" and "e" lower-case to "e", and "N" and "n" to "n".
    return localeIdentifier.size() >= 2 && (localeIdentifier[0] | 0x20) == 'e' &&
           (localeIdentifier[1] | 0x20) == 'n';
}

std::string_view repositoryFolder(StreamingSpeechModel model) {
    return model == StreamingSpeechModel::nemotron ? "nemotron-streaming/560ms"
                                                   : "parakeet-unified-en-0.6b";
}

std::vector<std::string> requiredFiles(StreamingSpeechModel) {
    // The speech runtime's export of either model: its encoder, decoder and joiner, then the
    // token table, as the runtime's model hub holds them.
    return {"encoder.int8.onnx", "decoder.int8.onnx", "joiner.int8.onnx", "tokens.txt"};
}

} // namespace orlune
