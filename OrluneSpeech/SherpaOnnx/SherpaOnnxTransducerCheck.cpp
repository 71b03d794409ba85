#include "OrluneSpeech/SherpaOnnx/SherpaOnnxTransducerCheck.hpp"

#include "Core/Log/OrluneLog.hpp"
#include "OrluneSpeech/SherpaOnnx/OnnxModelSummary.hpp"
#include "OrluneSpeech/Streaming/StreamingSpeechModelManifest.hpp"

#include <array>
#include <charconv>
#include <fstream>
#include <set>
#include <string_view>

namespace orlune {

namespace {

namespace fs = std::filesystem;

// A token table of more lines than this is not one.
constexpr std::size_t kTokenLimit = 1'000'000;

// What the runtime reads from the encoder's metadata, each a non-negative integer.
constexpr std::array<const char*, 12> kEncoderIntegers{"vocab_size",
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
// Of those, the ones a working model cannot have as zero (a zero chunk would never advance).
constexpr std::array<const char*, 6> kPositive{"vocab_size",      "window_size",
                                               "chunk_shift",     "subsampling_factor",
                                               "pred_rnn_layers", "pred_hidden"};

struct Refused {
    std::string file;
    std::string why;
};

OnnxModelSummary summaryOf(const fs::path& folder, const std::string& name) {
    try {
        return OnnxModelSummary::read(folder / name);
    } catch (const OnnxModelSummary::Malformed& error) {
        throw Refused{name, error.what()};
    } catch (const fs::filesystem_error& error) {
        throw Refused{name, error.what()};
    }
}

// The encoder's token count (vocab_size + 1: NeMo counts the blank apart).
std::int64_t checkEncoder(const OnnxModelSummary& encoder, const std::string& name) {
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
    for (const char* key : kEncoderIntegers) {
        if (!encoder.integer(key)) {
            throw Refused{name, std::string("the encoder's metadata lacks ") + key};
        }
    }
    for (const char* key : kPositive) {
        if (*encoder.integer(key) == 0) {
            throw Refused{name, std::string("the encoder's ") + key + " is zero"};
        }
    }
    const std::int64_t vocabulary = *encoder.integer("vocab_size");
    if (vocabulary >= static_cast<std::int64_t>(kTokenLimit)) {
        throw Refused{name, "the encoder's vocabulary is too large"};
    }
    return vocabulary + 1;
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

// Each line "<symbol> <id>", the ids 0, 1, 2 … in any order, "<blk>" the last of `count`.
void checkTokens(const fs::path& file, const std::string& name, std::int64_t count) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw Refused{name, "the token table cannot be read"};
    }
    std::set<std::int64_t> ids;
    std::optional<std::int64_t> blank;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) {
            continue;
        }
        const auto space = line.find_last_of(' ');
        if (space == std::string::npos || space == 0) {
            throw Refused{name, "a token line is not \"<symbol> <id>\""};
        }
        const std::string_view digits = std::string_view(line).substr(space + 1);
        std::int64_t id = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
        if (error != std::errc() || end != digits.data() + digits.size() || id < 0 ||
            !ids.insert(id).second) {
            throw Refused{name, "a token id is not a new number"};
        }
        if (line.substr(0, space) == "<blk>") {
            blank = id;
        }
        if (ids.size() > kTokenLimit) {
            throw Refused{name, "the token table is too long"};
        }
    }
    if (static_cast<std::int64_t>(ids.size()) != count || *ids.rbegin() != count - 1) {
        throw Refused{name, "the token table has " + std::to_string(ids.size()) +
                                " tokens; the encoder has " + std::to_string(count)};
    }
    if (!blank || *blank != count - 1) {
        throw Refused{name, "the blank token is not the last one"};
    }
}

} // namespace

void SherpaOnnxTransducerCheck::verify(StreamingSpeechModel model,
                                       const SherpaOnnxModelExport& exported,
                                       const fs::path& folder) {
    try {
        const std::int64_t tokens =
            checkEncoder(summaryOf(folder, exported.encoder()), exported.encoder());
        checkDecoder(summaryOf(folder, exported.decoder()), exported.decoder());
        checkJoiner(summaryOf(folder, exported.joiner()), exported.joiner());
        checkTokens(folder / exported.tokens(), exported.tokens(), tokens);
    } catch (const Refused& refused) {
        OrluneLog::models().error(std::string(rawValue(model)) + ": " + refused.file +
                                  " does not fit the speech runtime: " + refused.why);
        throw StreamingSpeechModelManifest::refusal(model, refused.file);
    }
}

} // namespace orlune
