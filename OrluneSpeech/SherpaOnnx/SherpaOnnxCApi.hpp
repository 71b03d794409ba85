#pragma once

// The C calls of the sherpa-onnx speech runtime (version 1.13.4) that this program makes, and the
// structures they take, declared here from that version's public interface: the runtime is found
// and bound at run time (SherpaOnnxRuntime), never linked. The configuration structures are the
// runtime's whole layout, field for field, since the runtime reads them by its own declaration;
// they are zero-initialised before use, and a zero or null field means the runtime's default.
// The streaming (online) recognizer runs the streaming models; the offline recognizer runs the
// models the runtime reads only whole (an offline NeMo transducer, Moonshine). Objects are opaque
// pointers the runtime owns until the matching destroy call.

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

// The offline recognizer: each family's files, of which one is set (here: the transducer or
// Moonshine's four), then the shared fields.
struct SherpaOnnxOfflineTransducerModelConfig {
    const char* encoder;
    const char* decoder;
    const char* joiner;
};

struct SherpaOnnxOfflineParaformerModelConfig {
    const char* model;
};

struct SherpaOnnxOfflineNemoEncDecCtcModelConfig {
    const char* model;
};

struct SherpaOnnxOfflineWhisperModelConfig {
    const char* encoder;
    const char* decoder;
    const char* language;
    const char* task;
    std::int32_t tail_paddings;
    std::int32_t enable_token_timestamps;
    std::int32_t enable_segment_timestamps;
};

struct SherpaOnnxOfflineTdnnModelConfig {
    const char* model;
};

struct SherpaOnnxOfflineSenseVoiceModelConfig {
    const char* model;
    const char* language;
    std::int32_t use_itn;
};

// Moonshine's first generation is read from the preprocessor, encoder and the two decoders;
// its second from the encoder and the merged decoder.
struct SherpaOnnxOfflineMoonshineModelConfig {
    const char* preprocessor;
    const char* encoder;
    const char* uncached_decoder;
    const char* cached_decoder;
    const char* merged_decoder;
};

struct SherpaOnnxOfflineFireRedAsrModelConfig {
    const char* encoder;
    const char* decoder;
};

struct SherpaOnnxOfflineDolphinModelConfig {
    const char* model;
};

struct SherpaOnnxOfflineZipformerCtcModelConfig {
    const char* model;
};

struct SherpaOnnxOfflineCanaryModelConfig {
    const char* encoder;
    const char* decoder;
    const char* src_lang;
    const char* tgt_lang;
    std::int32_t use_pnc;
};

struct SherpaOnnxOfflineWenetCtcModelConfig {
    const char* model;
};

struct SherpaOnnxOfflineOmnilingualAsrCtcModelConfig {
    const char* model;
};

struct SherpaOnnxOfflineMedAsrCtcModelConfig {
    const char* model;
};

struct SherpaOnnxOfflineFunASRNanoModelConfig {
    const char* encoder_adaptor;
    const char* llm;
    const char* embedding;
    const char* tokenizer;
    const char* system_prompt;
    const char* user_prompt;
    std::int32_t max_new_tokens;
    float temperature;
    float top_p;
    std::int32_t seed;
    const char* language;
    std::int32_t itn;
    const char* hotwords;
};

struct SherpaOnnxOfflineFireRedAsrCtcModelConfig {
    const char* model;
};

struct SherpaOnnxOfflineQwen3ASRModelConfig {
    const char* conv_frontend;
    const char* encoder;
    const char* decoder;
    const char* tokenizer;
    std::int32_t max_total_len;
    std::int32_t max_new_tokens;
    float temperature;
    float top_p;
    std::int32_t seed;
    const char* hotwords;
};

struct SherpaOnnxOfflineCohereTranscribeModelConfig {
    const char* encoder;
    const char* decoder;
    const char* language;
    std::int32_t use_punct;
    std::int32_t use_itn;
};

struct SherpaOnnxOfflineModelConfig {
    SherpaOnnxOfflineTransducerModelConfig transducer;
    SherpaOnnxOfflineParaformerModelConfig paraformer;
    SherpaOnnxOfflineNemoEncDecCtcModelConfig nemo_ctc;
    SherpaOnnxOfflineWhisperModelConfig whisper;
    SherpaOnnxOfflineTdnnModelConfig tdnn;
    const char* tokens;
    std::int32_t num_threads;
    std::int32_t debug;
    // "cpu" when null.
    const char* provider;
    // "nemo_transducer" for a NeMo transducer; found from the model when null.
    const char* model_type;
    const char* modeling_unit;
    const char* bpe_vocab;
    const char* telespeech_ctc;
    SherpaOnnxOfflineSenseVoiceModelConfig sense_voice;
    SherpaOnnxOfflineMoonshineModelConfig moonshine;
    SherpaOnnxOfflineFireRedAsrModelConfig fire_red_asr;
    SherpaOnnxOfflineDolphinModelConfig dolphin;
    SherpaOnnxOfflineZipformerCtcModelConfig zipformer_ctc;
    SherpaOnnxOfflineCanaryModelConfig canary;
    SherpaOnnxOfflineWenetCtcModelConfig wenet_ctc;
    SherpaOnnxOfflineOmnilingualAsrCtcModelConfig omnilingual;
    SherpaOnnxOfflineMedAsrCtcModelConfig medasr;
    SherpaOnnxOfflineFunASRNanoModelConfig funasr_nano;
    SherpaOnnxOfflineFireRedAsrCtcModelConfig fire_red_asr_ctc;
    SherpaOnnxOfflineQwen3ASRModelConfig qwen3_asr;
    SherpaOnnxOfflineCohereTranscribeModelConfig cohere_transcribe;
};

struct SherpaOnnxOfflineLMConfig {
    const char* model;
    float scale;
};

struct SherpaOnnxOfflineRecognizerConfig {
    SherpaOnnxFeatureConfig feat_config;
    SherpaOnnxOfflineModelConfig model_config;
    SherpaOnnxOfflineLMConfig lm_config;
    // "greedy_search" when null.
    const char* decoding_method;
    std::int32_t max_active_paths;
    const char* hotwords_file;
    float hotwords_score;
    const char* rule_fsts;
    const char* rule_fars;
    float blank_penalty;
    SherpaOnnxHomophoneReplacerConfig hr;
};

// The result of one decoded stream, owned by the runtime until destroyed. Only its first field
// is read here; the rest of the runtime's layout (timestamps, tokens, segments) follows it and
// is never touched, since only the runtime allocates and frees the structure.
struct SherpaOnnxOfflineRecognizerResult {
    const char* text;
};

struct SherpaOnnxOfflineRecognizer;
struct SherpaOnnxOfflineStream;

// Loads the models the configuration names; null when the configuration is refused (a missing
// file). A model the runtime cannot use may end the process instead, or throw past the call.
using SherpaOnnxCreateOfflineRecognizer_fn =
    const SherpaOnnxOfflineRecognizer* (*)(const SherpaOnnxOfflineRecognizerConfig* config);
using SherpaOnnxDestroyOfflineRecognizer_fn =
    void (*)(const SherpaOnnxOfflineRecognizer* recognizer);
using SherpaOnnxCreateOfflineStream_fn =
    const SherpaOnnxOfflineStream* (*)(const SherpaOnnxOfflineRecognizer* recognizer);
using SherpaOnnxDestroyOfflineStream_fn = void (*)(const SherpaOnnxOfflineStream* stream);
// The whole utterance, at most once per stream; mono samples in [-1, 1], resampled by the
// runtime when `sample_rate` is not the model's.
using SherpaOnnxAcceptWaveformOffline_fn = void (*)(const SherpaOnnxOfflineStream* stream,
                                                    std::int32_t sample_rate, const float* samples,
                                                    std::int32_t n);
using SherpaOnnxDecodeOfflineStream_fn = void (*)(const SherpaOnnxOfflineRecognizer* recognizer,
                                                  const SherpaOnnxOfflineStream* stream);
using SherpaOnnxGetOfflineStreamResult_fn =
    const SherpaOnnxOfflineRecognizerResult* (*)(const SherpaOnnxOfflineStream* stream);
using SherpaOnnxDestroyOfflineRecognizerResult_fn =
    void (*)(const SherpaOnnxOfflineRecognizerResult* result);

} // extern "C"

// The sizes of version 1.13.4's layouts on x86-64, compared with the runtime's own header and
// with the offsets its configuration reader uses: a field lost or added here changes them.
static_assert(sizeof(void*) != 8 || sizeof(SherpaOnnxOnlineRecognizerConfig) == 272);
static_assert(sizeof(void*) != 8 || sizeof(SherpaOnnxOfflineRecognizerConfig) == 608);
