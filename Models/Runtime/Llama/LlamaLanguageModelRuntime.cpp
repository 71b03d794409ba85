#include "Models/Runtime/Llama/LlamaLanguageModelRuntime.hpp"

#include "Core/Async/Cancellation.hpp"
#include "Core/Async/SwitchTo.hpp"
#include "Models/Runtime/Llama/GGUFModelFile.hpp"
#include "Models/Runtime/Llama/LlamaGeneration.hpp"
#include "Models/Runtime/Llama/LlamaModelContainer.hpp"
#include "Models/Runtime/Llama/LlamaRuntimeError.hpp"
#include "Models/Runtime/UnavailableRuntimeError.hpp"

#include <algorithm>
#include <thread>
#include <utility>

namespace orlune {

namespace {

namespace fs = std::filesystem;

struct LoadWatch {
    const LocalLanguageModelRuntime::LoadProgress* onProgress;
    std::stop_token stop;
};

// Reports the library's progress and ends the load once the caller is cancelled.
bool watchLoad(float fraction, void* data) {
    const auto* watch = static_cast<const LoadWatch*>(data);
    if (*watch->onProgress) {
        (*watch->onProgress)(std::clamp(static_cast<double>(fraction), 0.0, 1.0));
    }
    return !watch->stop.stop_requested();
}

std::shared_ptr<LocalModelContainer>
loadBlocking(const std::shared_ptr<const LlamaLibrary>& library, const fs::path& folder,
             const LocalLanguageModelRuntime::LoadProgress& onProgress, std::stop_token stop) {
    const fs::path file = GGUFModelFile::find(folder);
    GGUFModelFile::checkHeader(file);
    std::unique_ptr<LlamaLibrary::ModelSlot::Lease> lease = library->modelSlot().acquire(stop);
    if (!lease) {
        throw Cancelled();
    }
    const LlamaLibrary::Calls& calls = library->calls();
    llama_model_params params = calls.modelDefaultParams();
    params.n_gpu_layers = 0;
    params.load_mode = LLAMA_LOAD_MODE_NONE;
    LoadWatch watch{&onProgress, stop};
    params.progress_callback = &watchLoad;
    params.progress_callback_user_data = &watch;
    LlamaLibrary::takeLoggedErrors();
    llama_model* model = calls.modelLoadFromFile(file.c_str(), params);
    if (model == nullptr) {
        if (stop.stop_requested()) {
            throw Cancelled();
        }
        throw LlamaRuntimeError::loadFailed(file.filename().string(),
                                            LlamaLibrary::takeLoggedErrors());
    }
    const char* tmpl = calls.modelChatTemplate(model, nullptr);
    const std::string chatTemplate = tmpl != nullptr ? tmpl : "";
    // A template the library cannot format is found now, not at the first rewrite.
    const llama_chat_message probe{"user", "ok"};
    if (calls.chatApplyTemplate(tmpl, &probe, 1, true, nullptr, 0) < 0) {
        calls.modelFree(model);
        throw LlamaRuntimeError::chatTemplateUnsupported();
    }
    return std::make_shared<LlamaModelContainer>(library, model, std::move(lease), folder, file,
                                                 chatTemplate);
}

} // namespace

LlamaLanguageModelRuntime::LlamaLanguageModelRuntime(LlamaLibrary::Opened opened, Executor& workers,
                                                     Options options)
    : opened_(std::move(opened))
    , workers_(workers)
    , threads_(options.threads > 0
                   ? options.threads
                   : std::clamp(static_cast<int>(std::thread::hardware_concurrency()) / 2, 1, 4)) {}

LocalLanguageModelRuntime::Availability LlamaLanguageModelRuntime::availability() const {
    if (!opened_.library) {
        return Availability::unavailable(opened_.unavailableReason);
    }
    return Availability::ready();
}

Task<std::shared_ptr<LocalModelContainer>>
LlamaLanguageModelRuntime::load(std::filesystem::path folder, LoadProgress onProgress) {
    if (!opened_.library) {
        return [](std::string reason) -> Task<std::shared_ptr<LocalModelContainer>> {
            throw UnavailableRuntimeError(std::move(reason));
            co_return nullptr;
        }(opened_.unavailableReason);
    }
    return loadOn(opened_.library, workers_, std::move(folder), std::move(onProgress));
}

Task<std::shared_ptr<LocalModelContainer>>
LlamaLanguageModelRuntime::loadOn(std::shared_ptr<const LlamaLibrary> library, Executor& workers,
                                  std::filesystem::path folder, LoadProgress onProgress) {
    co_await switchTo(workers);
    checkCancellation();
    co_return loadBlocking(library, folder, onProgress, currentStopToken());
}

Stream<std::string>
LlamaLanguageModelRuntime::generate(std::shared_ptr<LocalModelContainer> container,
                                    std::string prompt, LocalGenerationParameters parameters) {
    auto [stream, continuation] = Stream<std::string>::make();
    const Continuation<std::string> out = continuation;
    auto model = std::dynamic_pointer_cast<const LlamaModelContainer>(std::move(container));
    if (!model) {
        out.finish(std::make_exception_ptr(
            UnavailableRuntimeError("This model was not loaded by the on-device runtime.")));
        return std::move(stream);
    }
    auto stop = std::make_shared<std::atomic<bool>>(false);
    out.onTermination([stop](StreamTermination why) {
        if (why == StreamTermination::cancelled) {
            stop->store(true);
        }
    });
    LlamaGeneration::Setup setup{std::move(model), std::move(prompt), parameters, threads_,
                                 decodedTokens_};
    workers_.post(
        [setup = std::move(setup), out, stop] { LlamaGeneration::run(setup, out, *stop); });
    return std::move(stream);
}

} // namespace orlune
