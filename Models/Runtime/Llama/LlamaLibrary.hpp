#pragma once

#include "Models/Runtime/Llama/LlamaCApi.hpp"

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace orlune {

// The llama.cpp runtime bound at run time with dlopen: every call of LlamaCApi.hpp looked up
// once when it is opened (a library lacking one is refused, naming it), its CPU backends loaded
// from the same folder, and the backend initialised. The libraries stay loaded for the rest of
// the process once opened: the backend registry and the library's threads are process-wide.
// It also keeps the process's one slot for a loaded model. Immutable but for that slot, which
// is thread-safe.
class LlamaLibrary {
public:
    static constexpr const char* kFileName = "libllama.v0.5.0.so";
    static constexpr const char* kGgmlFileName = "libggml.v0.5.0.so";
    // The folder the build ships the libraries in (BundledRuntimeFolder).
    static constexpr std::string_view kBundledFolderName = "llama-runtime";
    // The commit the libraries are built from, which the declarations follow.
    static constexpr std::string_view kCommit = "0ad4a86";

    struct Calls {
        ggml_backend_load_all_from_path_fn backendLoadAllFromPath = nullptr;
        ggml_backend_dev_count_fn backendDevCount = nullptr;
        llama_log_set_fn logSet = nullptr;
        llama_backend_init_fn backendInit = nullptr;
        llama_model_default_params_fn modelDefaultParams = nullptr;
        llama_context_default_params_fn contextDefaultParams = nullptr;
        llama_sampler_chain_default_params_fn samplerChainDefaultParams = nullptr;
        llama_model_load_from_file_fn modelLoadFromFile = nullptr;
        llama_model_free_fn modelFree = nullptr;
        llama_init_from_model_fn initFromModel = nullptr;
        llama_free_fn free = nullptr;
        llama_model_get_vocab_fn modelGetVocab = nullptr;
        llama_model_n_ctx_train_fn modelNCtxTrain = nullptr;
        llama_model_chat_template_fn modelChatTemplate = nullptr;
        llama_chat_apply_template_fn chatApplyTemplate = nullptr;
        llama_tokenize_fn tokenize = nullptr;
        llama_token_to_piece_fn tokenToPiece = nullptr;
        llama_vocab_is_eog_fn vocabIsEog = nullptr;
        llama_n_ctx_fn nCtx = nullptr;
        llama_batch_get_one_fn batchGetOne = nullptr;
        llama_decode_fn decode = nullptr;
        llama_sampler_chain_init_fn samplerChainInit = nullptr;
        llama_sampler_chain_add_fn samplerChainAdd = nullptr;
        llama_sampler_init_greedy_fn samplerInitGreedy = nullptr;
        llama_sampler_init_dist_fn samplerInitDist = nullptr;
        llama_sampler_init_top_p_fn samplerInitTopP = nullptr;
        llama_sampler_init_temp_fn samplerInitTemp = nullptr;
        llama_sampler_sample_fn samplerSample = nullptr;
        llama_sampler_free_fn samplerFree = nullptr;
    };

    // What opening found: the library, or why there is none in words a user can read.
    struct Opened {
        std::shared_ptr<const LlamaLibrary> library;
        std::string unavailableReason;
    };

    // The process's single model: whoever holds the lease has the model loaded; a second load
    // waits until the first model is let go.
    class ModelSlot {
    public:
        class Lease {
        public:
            explicit Lease(ModelSlot& slot)
                : slot_(&slot) {}
            ~Lease() { slot_->release(); }
            Lease(const Lease&) = delete;
            Lease& operator=(const Lease&) = delete;

        private:
            ModelSlot* slot_;
        };

        // The lease once the slot is free; none when `stop` is requested first.
        std::unique_ptr<Lease> acquire(std::stop_token stop);
        bool occupied() const;

    private:
        void release();

        mutable std::mutex mutex_;
        std::condition_variable_any freed_;
        bool occupied_ = false;
    };

    // The name of every call the program binds, in Calls order.
    static const std::vector<std::string_view>& symbolNames();

    // Opens the libraries in `folder`. A folder without them says the runtime is not
    // installed; a library that cannot be loaded, lacks one of the calls, or finds no backend is
    // refused with that reason. Never throws. Sets GGML_NO_BACKTRACE=1 first, so that a failed
    // assertion in the library ends the process without starting a debugger on it.
    static Opened open(const std::filesystem::path& folder);
    // The libraries of the bundled folder (BundledRuntimeFolder), opened once for the process:
    // the one instance every runtime of the process shares.
    static const Opened& shared();

    const Calls& calls() const { return calls_; }
    // The folder the libraries were loaded from.
    const std::filesystem::path& folder() const { return folder_; }
    ModelSlot& modelSlot() const { return *slot_; }

    // The last error lines the library logged on this thread since the last take, joined by
    // "; " (what a failed load explains itself with), and forgets them.
    static std::string takeLoggedErrors();

    // While one lives on a thread, what the library logs on that thread once `stop` is set is
    // dropped: a decode stopped on purpose reports itself as failed.
    class StopScope {
    public:
        explicit StopScope(const std::atomic<bool>& stop);
        ~StopScope();
        StopScope(const StopScope&) = delete;
        StopScope& operator=(const StopScope&) = delete;

    private:
        const std::atomic<bool>* previous_;
    };

private:
    LlamaLibrary(std::filesystem::path folder, Calls calls);

    std::filesystem::path folder_;
    Calls calls_;
    std::unique_ptr<ModelSlot> slot_ = std::make_unique<ModelSlot>();
};

} // namespace orlune
