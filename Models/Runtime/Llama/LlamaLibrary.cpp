#include "Models/Runtime/Llama/LlamaLibrary.hpp"

#include "Core/Log/OrluneLog.hpp"
#include "Core/Paths/BundledRuntimeFolder.hpp"

#include <dlfcn.h>

#include <cstdlib>
#include <system_error>
#include <utility>

namespace orlune {

namespace {

namespace fs = std::filesystem;

// Which library of the two a call lives in.
enum class In { ggml, llama };

// Every bound call with its name and library, in Calls order: the one list both binding and the
// symbol list read.
template <class Visit>
void eachCall(LlamaLibrary::Calls& calls, Visit&& visit) {
    visit(In::ggml, "ggml_backend_load_all_from_path", calls.backendLoadAllFromPath);
    visit(In::ggml, "ggml_backend_dev_count", calls.backendDevCount);
    visit(In::llama, "llama_log_set", calls.logSet);
    visit(In::llama, "llama_backend_init", calls.backendInit);
    visit(In::llama, "llama_model_default_params", calls.modelDefaultParams);
    visit(In::llama, "llama_context_default_params", calls.contextDefaultParams);
    visit(In::llama, "llama_sampler_chain_default_params", calls.samplerChainDefaultParams);
    visit(In::llama, "llama_model_load_from_file", calls.modelLoadFromFile);
    visit(In::llama, "llama_model_free", calls.modelFree);
    visit(In::llama, "llama_init_from_model", calls.initFromModel);
    visit(In::llama, "llama_free", calls.free);
    visit(In::llama, "llama_model_get_vocab", calls.modelGetVocab);
    visit(In::llama, "llama_model_n_ctx_train", calls.modelNCtxTrain);
    visit(In::llama, "llama_model_chat_template", calls.modelChatTemplate);
    visit(In::llama, "llama_chat_apply_template", calls.chatApplyTemplate);
    visit(In::llama, "llama_tokenize", calls.tokenize);
    visit(In::llama, "llama_token_to_piece", calls.tokenToPiece);
    visit(In::llama, "llama_vocab_is_eog", calls.vocabIsEog);
    visit(In::llama, "llama_n_ctx", calls.nCtx);
    visit(In::llama, "llama_batch_get_one", calls.batchGetOne);
    visit(In::llama, "llama_decode", calls.decode);
    visit(In::llama, "llama_sampler_chain_init", calls.samplerChainInit);
    visit(In::llama, "llama_sampler_chain_add", calls.samplerChainAdd);
    visit(In::llama, "llama_sampler_init_greedy", calls.samplerInitGreedy);
    visit(In::llama, "llama_sampler_init_dist", calls.samplerInitDist);
    visit(In::llama, "llama_sampler_init_top_p", calls.samplerInitTopP);
    visit(In::llama, "llama_sampler_init_temp", calls.samplerInitTemp);
    visit(In::llama, "llama_sampler_sample", calls.samplerSample);
    visit(In::llama, "llama_sampler_free", calls.samplerFree);
}

// What the library logged as errors on this thread, for the failure it explains.
thread_local std::string loggedErrors;
// The stop flag of the generation running on this thread, if any (LlamaLibrary::StopScope).
thread_local const std::atomic<bool>* stoppingGeneration = nullptr;

// The library talks a lot at its info level; only its warnings and errors reach the log.
void forwardLog(ggml_log_level level, const char* text, void*) {
    if (text == nullptr || (level != GGML_LOG_LEVEL_WARN && level != GGML_LOG_LEVEL_ERROR)) {
        return;
    }
    if (stoppingGeneration != nullptr && stoppingGeneration->load()) {
        return;
    }
    std::string line(text);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.pop_back();
    }
    if (line.empty()) {
        return;
    }
    if (level == GGML_LOG_LEVEL_ERROR) {
        OrluneLog::models().error("llama.cpp: " + line);
        // Bounded: a failure explains itself in a line or two.
        if (loggedErrors.size() < 1024) {
            loggedErrors += (loggedErrors.empty() ? "" : "; ") + line;
        }
    } else {
        OrluneLog::models().notice("llama.cpp: " + line);
    }
}

std::string dlerrorText() {
    const char* detail = ::dlerror();
    return detail != nullptr ? detail : "unknown error";
}

} // namespace

std::unique_ptr<LlamaLibrary::ModelSlot::Lease>
LlamaLibrary::ModelSlot::acquire(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    if (!freed_.wait(lock, stop, [this] { return !occupied_; })) {
        return nullptr;
    }
    occupied_ = true;
    return std::make_unique<Lease>(*this);
}

bool LlamaLibrary::ModelSlot::occupied() const {
    const std::lock_guard lock(mutex_);
    return occupied_;
}

void LlamaLibrary::ModelSlot::release() {
    {
        const std::lock_guard lock(mutex_);
        occupied_ = false;
    }
    freed_.notify_all();
}

const std::vector<std::string_view>& LlamaLibrary::symbolNames() {
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> all;
        Calls calls;
        eachCall(calls, [&all](In, const char* name, auto&) { all.emplace_back(name); });
        return all;
    }();
    return names;
}

LlamaLibrary::StopScope::StopScope(const std::atomic<bool>& stop)
    : previous_(std::exchange(stoppingGeneration, &stop)) {}

LlamaLibrary::StopScope::~StopScope() {
    stoppingGeneration = previous_;
}

std::string LlamaLibrary::takeLoggedErrors() {
    return std::exchange(loggedErrors, {});
}

LlamaLibrary::Opened LlamaLibrary::open(const fs::path& folder) {
    std::error_code error;
    const fs::path llama = folder / kFileName;
    const fs::path ggml = folder / kGgmlFileName;
    if (!fs::is_regular_file(llama, error) || !fs::is_regular_file(ggml, error)) {
        return {nullptr, std::string("The on-device language-model runtime (") + kFileName +
                             ", llama.cpp " + std::string(kCommit) +
                             ") is not installed on this system."};
    }
    // Before the first call into ggml: its failed assertions would otherwise start gdb on the
    // process to print a backtrace.
    ::setenv("GGML_NO_BACKTRACE", "1", 1);
    // RTLD_LOCAL: its symbols shadow nothing of the program's. libllama finds libggml beside
    // itself; opening that by its path gives the same, already loaded, library.
    void* llamaHandle = ::dlopen(llama.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (llamaHandle == nullptr) {
        return {nullptr, "The on-device language-model runtime could not be loaded from " +
                             llama.string() + ": " + dlerrorText() + "."};
    }
    void* ggmlHandle = ::dlopen(ggml.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (ggmlHandle == nullptr) {
        const std::string why = dlerrorText();
        ::dlclose(llamaHandle);
        return {nullptr, "The on-device language-model runtime could not be loaded from " +
                             ggml.string() + ": " + why + "."};
    }
    Calls calls;
    std::string missing;
    eachCall(calls, [&](In in, const char* name, auto& out) {
        void* symbol = ::dlsym(in == In::ggml ? ggmlHandle : llamaHandle, name);
        if (symbol == nullptr) {
            if (missing.empty()) {
                missing = name;
            }
            return;
        }
        static_assert(sizeof(out) == sizeof(void*));
        __builtin_memcpy(&out, &symbol, sizeof out);
    });
    if (!missing.empty()) {
        ::dlclose(ggmlHandle);
        ::dlclose(llamaHandle);
        return {nullptr, "The on-device language-model runtime in " + folder.string() + " lacks " +
                             missing + "."};
    }
    calls.logSet(&forwardLog, nullptr);
    // Without a backend nothing can run, and the library fails every load.
    calls.backendLoadAllFromPath(folder.c_str());
    if (calls.backendDevCount() == 0) {
        return {nullptr, "The on-device language-model runtime in " + folder.string() +
                             " has no processor backend this machine can run."};
    }
    calls.backendInit();
    return {std::shared_ptr<const LlamaLibrary>(new LlamaLibrary(folder, calls)), {}};
}

const LlamaLibrary::Opened& LlamaLibrary::shared() {
    static const Opened opened = [] {
        const std::optional<fs::path> folder = BundledRuntimeFolder::folder(kBundledFolderName);
        if (!folder) {
            return Opened{nullptr, "The on-device language-model runtime cannot be found: this "
                                   "program does not know its own folder."};
        }
        Opened result = open(*folder);
        if (result.library) {
            OrluneLog::models().notice("on-device language-model runtime: " + folder->string());
        } else {
            OrluneLog::models().notice(result.unavailableReason);
        }
        return result;
    }();
    return opened;
}

LlamaLibrary::LlamaLibrary(fs::path folder, Calls calls)
    : folder_(std::move(folder))
    , calls_(calls) {}

} // namespace orlune
