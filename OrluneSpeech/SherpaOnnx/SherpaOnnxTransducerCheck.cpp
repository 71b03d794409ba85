#include "OrluneSpeech/SherpaOnnx/SherpaOnnxTransducerCheck.hpp"

#include "Core/Log/OrluneLog.hpp"
#include "OrluneSpeech/SherpaOnnx/OnnxModelSummary.hpp"
#include "OrluneSpeech/SherpaOnnx/SherpaOnnxFileRefusal.hpp"
#include "OrluneSpeech/SherpaOnnx/SherpaOnnxTokenTable.hpp"
#include "OrluneSpeech/Streaming/StreamingSpeechModelManifest.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace orlune {

namespace {

namespace fs = std::filesystem;

// What the streaming runtime reads from the encoder's metadata, each a non-negative integer.
constexpr std::array<const char*, 12> kStreamingIntegers{"vocab_size",
                                                         "window_size",
                                                         "chunk_shift",
                                                         "subsampling_factor",
                                                         "pred_rnn_layers",
                                                         "pred_hidden",
                                                         "cache_last_channel_dim1",
                                                         "cache_last_channel_dim2",
                                                         "cache_last_channel_dim3",
                                                         "cache_last_time_dim1",
                                                         "cache_last_time_dim2",
                                                         "cache_last_time_dim3"};
// What the offline runtime reads from it.
constexpr std::array<const char*, 4> kOfflineIntegers{"vocab_size", "subsampling_factor",
                                                      "pred_rnn_layers", "pred_hidden"};
// Of those, the ones a working model cannot have as zero (a zero chunk would never advance).
constexpr std::array<const char*, 6> kPositive{"vocab_size",      "window_size",
                                               "chunk_shift",     "subsampling_factor",
                                               "pred_rnn_layers", "pred_hidden"};
// The offline runtime's feature dimension when the encoder names none.
constexpr std::int64_t kDefaultFeatureDimension = 80;

using Refused = SherpaOnnxFileRefusal;

OnnxModelSummary summaryOf(const fs::path& folder, const std::string& name) {
    return SherpaOnnxFileRefusal::summaryOf(folder, name);
}

template <std::size_t N>
void requireIntegers(const OnnxModelSummary& encoder, const std::string& name,
                     const std::array<const char*, N>& keys) {
    for (const char* key : keys) {
        const auto value = encoder.integer(key);
        if (!value) {
            throw Refused{name, std::string("the encoder's metadata lacks ") + key};
        }
        if (*value == 0 && std::find_if(kPositive.begin(), kPositive.end(), [key](const char* k) {
                               return std::string_view(k) == key;
                           }) != kPositive.end()) {
            throw Refused{name, std::string("the encoder's ") + key + " is zero"};
        }
    }
}

// The encoder's token count (vocab_size + 1: NeMo counts the blank apart).
std::int64_t tokenCount(const OnnxModelSummary& encoder, const std::string& name) {
    const std::int64_t vocabulary = *encoder.integer("vocab_size");
    if (vocabulary >= static_cast<std::int64_t>(SherpaOnnxTokenTable::kLimit)) {
        throw Refused{name, "the encoder's vocabulary is too large"};
    }
    return vocabulary + 1;
}

std::int64_t checkStreamingEncoder(const OnnxModelSummary& encoder, const std::string& name) {
    // Features, length and three caches; a multilingual export adds a prompt.
    if (encoder.inputs.size() != 5 && encoder.inputs.size() != 6) {
        throw Refused{name, "not a streaming NeMo encoder (" +
                                std::to_string(encoder.inputs.size()) + " inputs)"};
    }
    if (encoder.outputs.size() < 5) {
        throw Refused{name, "not a streaming NeMo encoder (too few outputs)"};
    }
    // The runtime takes the feature dimension from the first input's second dimension.
    const auto& features = encoder.inputs.front().shape;
    if (!features || features->size() != 3 || !(*features)[1] || *(*features)[1] <= 0) {
        throw Refused{name, "the encoder states no feature dimension"};
    }
    requireIntegers(encoder, name, kStreamingIntegers);
    return tokenCount(encoder, name);
}

std::int64_t checkOfflineEncoder(const OnnxModelSummary& encoder, const std::string& name) {
    // Features and their length in; the encoding and its length out.
    if (encoder.inputs.size() != 2 || encoder.outputs.size() < 2) {
        throw Refused{name, "not an offline NeMo encoder (" +
                                std::to_string(encoder.inputs.size()) + " inputs)"};
    }
    const auto& features = encoder.inputs.front().shape;
    if (features && features->size() != 3) {
        throw Refused{name, "the encoder's features are not of three dimensions"};
    }
    requireIntegers(encoder, name, kOfflineIntegers);
    // The features the runtime computes: the encoder's own dimension, else its default.
    const std::int64_t dimension = encoder.metadata.contains("feat_dim")
                                       ? encoder.integer("feat_dim").value_or(-1)
                                       : kDefaultFeatureDimension;
    if (dimension <= 0) {
        throw Refused{name, "the encoder's feat_dim is not a dimension"};
    }
    if (features && (*features)[1] && *(*features)[1] != dimension) {
        throw Refused{name, "the encoder takes features of another dimension"};
    }
    // The runtime ends the process on a length of any other type.
    const auto& length = encoder.outputs[1].elementType;
    if (length && *length != OnnxModelSummary::kInt32 && *length != OnnxModelSummary::kInt64) {
        throw Refused{name, "the encoder's output length is not an integer"};
    }
    return tokenCount(encoder, name);
}

void checkDecoder(const OnnxModelSummary& decoder, const std::string& name) {
    // Targets, their length and the two LSTM states in; the output, its length and the states
    // out. A single output would make the runtime take the model for another kind.
    if (decoder.inputs.size() != 4 || decoder.outputs.size() < 4) {
        throw Refused{name, "not a NeMo transducer decoder"};
    }
    const auto kind = decoder.metadata.find("model_type");
    if (kind != decoder.metadata.end() && kind->second == "nemo_parakeet_unified_streaming") {
        throw Refused{name, "a Parakeet Unified decoder, not this model's"};
    }
}

void checkJoiner(const OnnxModelSummary& joiner, const std::string& name) {
    if (joiner.inputs.size() != 2 || joiner.outputs.empty()) {
        throw Refused{name, "not a transducer joiner"};
    }
}

// The offline runtime sizes its logits by the joiner's last output dimension: the token count,
// and for a TDT model (which its encoder's url names) the durations after them.
void checkOfflineJoiner(const OnnxModelSummary& joiner, const std::string& name,
                        std::int64_t tokens, bool durations) {
    checkJoiner(joiner, name);
    const auto& logits = joiner.outputs.front().shape;
    if (!logits || logits->empty() || !logits->back()) {
        throw Refused{name, "the joiner states no output size"};
    }
    const std::int64_t size = *logits->back();
    if (durations ? size <= tokens : size != tokens) {
        throw Refused{name, "the joiner's output size " + std::to_string(size) +
                                " does not fit the encoder's " + std::to_string(tokens) +
                                " tokens"};
    }
}

// `count` tokens, the ids 0, 1, 2 … , "<blk>" the last of them.
void checkTokens(const fs::path& file, const std::string& name, std::int64_t count) {
    SherpaOnnxTokenTable table;
    try {
        table = SherpaOnnxTokenTable::read(file);
    } catch (const SherpaOnnxTokenTable::Malformed& error) {
        throw Refused{name, error.what()};
    }
    if (table.count() != count || table.largestID != count - 1) {
        throw Refused{name, "the token table has " + std::to_string(table.count()) +
                                " tokens; the encoder has " + std::to_string(count)};
    }
    const auto blank = table.ids.find("<blk>");
    if (blank == table.ids.end() || blank->second != count - 1) {
        throw Refused{name, "the blank token is not the last one"};
    }
}

} // namespace

void SherpaOnnxTransducerCheck::verify(StreamingSpeechModel model,
                                       const SherpaOnnxModelExport& exported,
                                       const fs::path& folder) {
    try {
        const OnnxModelSummary encoder = summaryOf(folder, exported.encoder());
        const bool offline = exported.layout == SherpaOnnxModelExport::Layout::offlineTransducer;
        const std::int64_t tokens = offline ? checkOfflineEncoder(encoder, exported.encoder())
                                            : checkStreamingEncoder(encoder, exported.encoder());
        checkDecoder(summaryOf(folder, exported.decoder()), exported.decoder());
        const OnnxModelSummary joiner = summaryOf(folder, exported.joiner());
        if (offline) {
            const auto url = encoder.metadata.find("url");
            const bool durations =
                url != encoder.metadata.end() && url->second.find("tdt") != std::string::npos;
            checkOfflineJoiner(joiner, exported.joiner(), tokens, durations);
        } else {
            checkJoiner(joiner, exported.joiner());
        }
        checkTokens(folder / exported.tokens(), exported.tokens(), tokens);
    } catch (const Refused& refused) {
        OrluneLog::models().error(std::string(rawValue(model)) + ": " + refused.file +
                                  " does not fit the speech runtime: " + refused.why);
        throw StreamingSpeechModelManifest::refusal(model, refused.file);
    }
}

} // namespace orlune
