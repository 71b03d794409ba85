#pragma once

// The C calls of the sherpa-onnx speech runtime (version 1.13.4) that this program makes, and the
// structures they take, declared here from that version's public interface: the runtime is found
// and bound at run time (SherpaOnnxRuntime), never linked. The configuration structures are the
// runtime's whole layout, field for field, since the runtime reads them by its own declaration;
// they are zero-initialised before use, and a zero or null field means the runtime's default.
// Only the streaming (online) recognizer is used. Objects are opaque pointers the runtime owns
// until the matching destroy call.

#include <cstdint>

extern "C" {

struct SherpaOnnxOnlineTransducerModelConfig {
    const char* encoder;
    const char* decoder;
    const char* joiner;
};

struct SherpaOnnxOnlineParaformerModelConfig {
    const char* encoder;
    const char* decoder;
};

struct SherpaOnnxOnlineZipformer2CtcModelConfig {
    const char* model;
};

struct SherpaOnnxOnlineNemoCtcModelConfig {
    const char* model;
};

struct SherpaOnnxOnlineToneCtcModelConfig {
    const char* model;
};

// One model family is set (here: the transducer), with the token table and the threads.
struct SherpaOnnxOnlineModelConfig {
    SherpaOnnxOnlineTransducerModelConfig transducer;
    SherpaOnnxOnlineParaformerModelConfig paraformer;
    SherpaOnnxOnlineZipformer2CtcModelConfig zipformer2_ctc;
    const char* tokens;
    std::int32_t num_threads;
    // "cpu" when null.
    const char* provider;
    std::int32_t debug;
    const char* model_type;
    const char* modeling_unit;
    const char* bpe_vocab;
    const char* tokens_buf;
    std::int32_t tokens_buf_size;
    SherpaOnnxOnlineNemoCtcModelConfig nemo_ctc;
    SherpaOnnxOnlineToneCtcModelConfig t_one_ctc;
};

struct SherpaOnnxFeatureConfig {
    // 16000 when zero.
    std::int32_t sample_rate;
    // 80 when zero; a NeMo model's own dimension wins.
    std::int32_t feature_dim;
};

struct SherpaOnnxOnlineCtcFstDecoderConfig {
    const char* graph;
    std::int32_t max_active;
};

struct SherpaOnnxHomophoneReplacerConfig {
    const char* dict_dir;
    const char* lexicon;
    const char* rule_fsts;
};

struct SherpaOnnxOnlineRecognizerConfig {
    SherpaOnnxFeatureConfig feat_config;
    SherpaOnnxOnlineModelConfig model_config;
    // "greedy_search" when null.
    const char* decoding_method;
    std::int32_t max_active_paths;
    // Zero: no endpointing; an utterance ends only when the program says so.
    std::int32_t enable_endpoint;
    float rule1_min_trailing_silence;
    float rule2_min_trailing_silence;
    float rule3_min_utterance_length;
    const char* hotwords_file;
    float hotwords_score;
    SherpaOnnxOnlineCtcFstDecoderConfig ctc_fst_decoder_config;
    const char* rule_fsts;
    const char* rule_fars;
    float blank_penalty;
    const char* hotwords_buf;
    std::int32_t hotwords_buf_size;
    SherpaOnnxHomophoneReplacerConfig hr;
};

// A snapshot of a stream's hypothesis, owned by the runtime until destroyed; `text` is UTF-8.
struct SherpaOnnxOnlineRecognizerResult {
    const char* text;
    const char* tokens;
    const char* const* tokens_arr;
    float* timestamps;
    std::int32_t count;
    const char* json;
};

struct SherpaOnnxOnlineRecognizer;
struct SherpaOnnxOnlineStream;

// "1.13.4"; static memory.
using SherpaOnnxGetVersionStr_fn = const char* (*)();
// Loads the models the configuration names; null when the configuration is refused.
using SherpaOnnxCreateOnlineRecognizer_fn =
    const SherpaOnnxOnlineRecognizer* (*)(const SherpaOnnxOnlineRecognizerConfig* config);
using SherpaOnnxDestroyOnlineRecognizer_fn = void (*)(const SherpaOnnxOnlineRecognizer* recognizer);
using SherpaOnnxCreateOnlineStream_fn =
    const SherpaOnnxOnlineStream* (*)(const SherpaOnnxOnlineRecognizer* recognizer);
using SherpaOnnxDestroyOnlineStream_fn = void (*)(const SherpaOnnxOnlineStream* stream);
// Mono samples in [-1, 1]; resampled by the runtime when `sample_rate` is not the model's.
using SherpaOnnxOnlineStreamAcceptWaveform_fn = void (*)(const SherpaOnnxOnlineStream* stream,
                                                         std::int32_t sample_rate,
                                                         const float* samples, std::int32_t n);
// 1 when enough audio is there for one decoding step.
using SherpaOnnxIsOnlineStreamReady_fn = std::int32_t (*)(
    const SherpaOnnxOnlineRecognizer* recognizer, const SherpaOnnxOnlineStream* stream);
using SherpaOnnxDecodeOnlineStream_fn = void (*)(const SherpaOnnxOnlineRecognizer* recognizer,
                                                 const SherpaOnnxOnlineStream* stream);
using SherpaOnnxGetOnlineStreamResult_fn =
    const SherpaOnnxOnlineRecognizerResult* (*)(const SherpaOnnxOnlineRecognizer* recognizer,
                                                const SherpaOnnxOnlineStream* stream);
using SherpaOnnxDestroyOnlineRecognizerResult_fn =
    void (*)(const SherpaOnnxOnlineRecognizerResult* result);
// No more audio follows; the last partial chunk becomes decodable.
using SherpaOnnxOnlineStreamInputFinished_fn = void (*)(const SherpaOnnxOnlineStream* stream);

} // extern "C"
