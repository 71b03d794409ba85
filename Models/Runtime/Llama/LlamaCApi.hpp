#pragma once

// The C calls of the llama.cpp language-model runtime (the libraries of llama.cpp commit
// 0ad4a86, libllama.v0.5.0.so and libggml.v0.5.0.so) that this program makes, and the structures
// they take, declared here from that commit's public include/llama.h and ggml headers: the
// runtime is found and bound at run time (LlamaLibrary), never linked. The two parameter
// structures are the library's whole layout, field for field, because the library fills and
// reads them by its own declaration: they are only ever taken from its default-parameter calls
// and then changed field by field. Their sizes and offsets are pinned below, and the tests
// compare every field of the library's defaults with the values the header documents. Objects
// are opaque pointers the library owns until the matching free call.

#include <cstddef>
#include <cstdint>

extern "C" {

struct llama_model;
struct llama_context;
struct llama_vocab;
struct llama_sampler;

using llama_token = std::int32_t;
using llama_pos = std::int32_t;
using llama_seq_id = std::int32_t;

enum ggml_log_level : int {
    GGML_LOG_LEVEL_NONE = 0,
    GGML_LOG_LEVEL_DEBUG = 1,
    GGML_LOG_LEVEL_INFO = 2,
    GGML_LOG_LEVEL_WARN = 3,
    GGML_LOG_LEVEL_ERROR = 4,
    GGML_LOG_LEVEL_CONT = 5,
};

using ggml_log_callback = void (*)(ggml_log_level level, const char* text, void* user_data);
// True stops the running llama_decode, which then returns 2.
using ggml_abort_callback = bool (*)(void* data);
// False stops the running load, which then fails.
using llama_progress_callback = bool (*)(float progress, void* user_data);

enum llama_split_mode : int {
    LLAMA_SPLIT_MODE_NONE = 0,
    LLAMA_SPLIT_MODE_LAYER = 1,
    LLAMA_SPLIT_MODE_ROW = 2,
    LLAMA_SPLIT_MODE_TENSOR = 3,
};

enum llama_load_mode : int {
    LLAMA_LOAD_MODE_AUTO = -1,
    LLAMA_LOAD_MODE_NONE = 0,
    LLAMA_LOAD_MODE_MMAP = 1,
    LLAMA_LOAD_MODE_MLOCK = 2,
    LLAMA_LOAD_MODE_MMAP_MLOCK = 3,
    LLAMA_LOAD_MODE_DIRECT_IO = 4,
};

enum llama_lazy_mode : int {
    LLAMA_LAZY_MODE_OFF = 0,
    LLAMA_LAZY_MODE_AUTO = 1,
    LLAMA_LAZY_MODE_ON = 2,
};

enum llama_context_type : int {
    LLAMA_CONTEXT_TYPE_DEFAULT = 0,
    LLAMA_CONTEXT_TYPE_MTP = 1,
};

enum llama_rope_scaling_type : int {
    LLAMA_ROPE_SCALING_TYPE_UNSPECIFIED = -1,
};

enum llama_pooling_type : int {
    LLAMA_POOLING_TYPE_UNSPECIFIED = -1,
};

enum llama_attention_type : int {
    LLAMA_ATTENTION_TYPE_UNSPECIFIED = -1,
};

enum llama_flash_attn_type : int {
    LLAMA_FLASH_ATTN_TYPE_AUTO = -1,
    LLAMA_FLASH_ATTN_TYPE_DISABLED = 0,
    LLAMA_FLASH_ATTN_TYPE_ENABLED = 1,
};

enum ggml_type : int {
    GGML_TYPE_F32 = 0,
    GGML_TYPE_F16 = 1,
};

struct llama_model_params {
    // Null-terminated; null: every device.
    void** devices;
    const void* tensor_buft_overrides;
    // Layers kept on a GPU; negative: all.
    std::int32_t n_gpu_layers;
    llama_split_mode split_mode;
    llama_load_mode load_mode;
    llama_lazy_mode lazy_mode;
    std::int32_t main_gpu;
    const float* tensor_split;
    llama_progress_callback progress_callback;
    void* progress_callback_user_data;
    const void* kv_overrides;
    bool vocab_only;
    bool check_tensors;
    bool use_extra_bufts;
    bool no_host;
    bool no_alloc;
    bool load_mtp;
};

struct llama_sampler_seq_config;

struct llama_context_params {
    // 0: the model's training context.
    std::uint32_t n_ctx;
    // The most tokens one llama_decode may be given: a larger batch aborts the process.
    std::uint32_t n_batch;
    std::uint32_t n_ubatch;
    std::uint32_t n_seq_max;
    std::uint32_t n_rs_seq;
    std::uint32_t n_outputs_max;
    std::uint32_t n_outputs_max_per_seq;
    std::int32_t n_threads;
    std::int32_t n_threads_batch;
    llama_context_type ctx_type;
    llama_rope_scaling_type rope_scaling_type;
    llama_pooling_type pooling_type;
    llama_attention_type attention_type;
    llama_flash_attn_type flash_attn_type;
    float rope_freq_base;
    float rope_freq_scale;
    float yarn_ext_factor;
    float yarn_attn_factor;
    float yarn_beta_fast;
    float yarn_beta_slow;
    std::uint32_t yarn_orig_ctx;
    float defrag_thold;
    void* cb_eval;
    void* cb_eval_user_data;
    ggml_type type_k;
    ggml_type type_v;
    ggml_abort_callback abort_callback;
    void* abort_callback_data;
    bool embeddings;
    bool offload_kqv;
    bool no_perf;
    bool op_offload;
    bool swa_full;
    bool kv_unified;
    llama_sampler_seq_config* samplers;
    std::size_t n_samplers;
    llama_context* ctx_other;
};

struct llama_sampler_chain_params {
    bool no_perf;
};

struct llama_chat_message {
    const char* role;
    const char* content;
};

struct llama_batch {
    std::int32_t n_tokens;
    llama_token* token;
    float* embd;
    llama_pos* pos;
    std::int32_t* n_seq_id;
    llama_seq_id** seq_id;
    std::int8_t* logits;
};

// The layout of the library (x86-64), read from its default-parameter calls: a change here is a
// change of the library, never of this program alone.
static_assert(sizeof(llama_model_params) == 80);
static_assert(offsetof(llama_model_params, load_mode) == 24);
static_assert(offsetof(llama_model_params, main_gpu) == 32);
static_assert(offsetof(llama_model_params, progress_callback) == 48);
static_assert(offsetof(llama_model_params, vocab_only) == 72);
static_assert(sizeof(llama_context_params) == 160);
static_assert(offsetof(llama_context_params, n_threads) == 28);
static_assert(offsetof(llama_context_params, flash_attn_type) == 52);
static_assert(offsetof(llama_context_params, defrag_thold) == 84);
static_assert(offsetof(llama_context_params, type_k) == 104);
static_assert(offsetof(llama_context_params, abort_callback) == 112);
static_assert(offsetof(llama_context_params, embeddings) == 128);
static_assert(offsetof(llama_context_params, samplers) == 136);
static_assert(offsetof(llama_context_params, ctx_other) == 152);
static_assert(sizeof(llama_batch) == 56);
static_assert(sizeof(llama_chat_message) == 16);
static_assert(sizeof(llama_sampler_chain_params) == 1);

// libggml: loads the backends (here the CPU ones, one per processor family) from a folder.
using ggml_backend_load_all_from_path_fn = void (*)(const char* dir_path);
using ggml_backend_dev_count_fn = std::size_t (*)();

// libllama.
using llama_log_set_fn = void (*)(ggml_log_callback log_callback, void* user_data);
using llama_backend_init_fn = void (*)();
using llama_model_default_params_fn = llama_model_params (*)();
using llama_context_default_params_fn = llama_context_params (*)();
using llama_sampler_chain_default_params_fn = llama_sampler_chain_params (*)();
using llama_model_load_from_file_fn = llama_model* (*)(const char* path_model,
                                                       llama_model_params params);
using llama_model_free_fn = void (*)(llama_model* model);
using llama_init_from_model_fn = llama_context* (*)(llama_model* model,
                                                    llama_context_params params);
using llama_free_fn = void (*)(llama_context* ctx);
using llama_model_get_vocab_fn = const llama_vocab* (*)(const llama_model* model);
using llama_model_n_ctx_train_fn = std::int32_t (*)(const llama_model* model);
// The model's default chat template (name null), or null when it has none.
using llama_model_chat_template_fn = const char* (*)(const llama_model* model, const char* name);
// The length the formatted chat needs; -1 for a template the library does not know.
using llama_chat_apply_template_fn = std::int32_t (*)(const char* tmpl,
                                                      const llama_chat_message* chat,
                                                      std::size_t n_msg, bool add_ass, char* buf,
                                                      std::int32_t length);
// The number of tokens; negative: minus the number needed when n_tokens_max is too small.
using llama_tokenize_fn = std::int32_t (*)(const llama_vocab* vocab, const char* text,
                                           std::int32_t text_len, llama_token* tokens,
                                           std::int32_t n_tokens_max, bool add_special,
                                           bool parse_special);
// The bytes written; negative: minus the length needed.
using llama_token_to_piece_fn = std::int32_t (*)(const llama_vocab* vocab, llama_token token,
                                                 char* buf, std::int32_t length,
                                                 std::int32_t lstrip, bool special);
using llama_vocab_is_eog_fn = bool (*)(const llama_vocab* vocab, llama_token token);
using llama_n_ctx_fn = std::uint32_t (*)(const llama_context* ctx);
using llama_batch_get_one_fn = llama_batch (*)(llama_token* tokens, std::int32_t n_tokens);
// 0 done; 1 no room left in the context; 2 stopped by the abort callback; negative: failed.
using llama_decode_fn = std::int32_t (*)(llama_context* ctx, llama_batch batch);
using llama_sampler_chain_init_fn = llama_sampler* (*)(llama_sampler_chain_params params);
// The chain owns `smpl` from then on.
using llama_sampler_chain_add_fn = void (*)(llama_sampler* chain, llama_sampler* smpl);
using llama_sampler_init_greedy_fn = llama_sampler* (*)();
using llama_sampler_init_dist_fn = llama_sampler* (*)(std::uint32_t seed);
using llama_sampler_init_top_p_fn = llama_sampler* (*)(float p, std::size_t min_keep);
using llama_sampler_init_temp_fn = llama_sampler* (*)(float t);
using llama_sampler_sample_fn = llama_token (*)(llama_sampler* smpl, llama_context* ctx,
                                                std::int32_t idx);
using llama_sampler_free_fn = void (*)(llama_sampler* smpl);

} // extern "C"
