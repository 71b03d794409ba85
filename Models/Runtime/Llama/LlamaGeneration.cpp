#include "Models/Runtime/Llama/LlamaGeneration.hpp"

#include "Models/Runtime/Llama/LlamaRuntimeError.hpp"

#include <algorithm>
#include <exception>
#include <vector>

namespace orlune {

namespace {

// The most prompt tokens one decode is given; the context's batch is made this large.
constexpr std::uint32_t kBatch = 512;
// Room for the formatted turn's own tokens beyond the prompt and the answer.
constexpr std::uint32_t kContextSlack = 16;
// A model file that states no training context.
constexpr std::uint32_t kFallbackContext = 4096;
// Draws from the library's random seed.
constexpr std::uint32_t kRandomSeed = 0xFFFFFFFF;

bool abortWhenStopped(void* data) {
    return static_cast<const std::atomic<bool>*>(data)->load(std::memory_order_relaxed);
}

class Context {
public:
    Context(const LlamaLibrary::Calls& calls, llama_context* ctx)
        : calls_(calls)
        , ctx_(ctx) {}
    ~Context() {
        if (ctx_ != nullptr) {
            calls_.free(ctx_);
        }
    }
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
    llama_context* get() const { return ctx_; }

private:
    const LlamaLibrary::Calls& calls_;
    llama_context* ctx_;
};

class Sampler {
public:
    Sampler(const LlamaLibrary::Calls& calls, llama_sampler* chain)
        : calls_(calls)
        , chain_(chain) {}
    ~Sampler() {
        if (chain_ != nullptr) {
            calls_.samplerFree(chain_);
        }
    }
    Sampler(const Sampler&) = delete;
    Sampler& operator=(const Sampler&) = delete;
    llama_sampler* get() const { return chain_; }

private:
    const LlamaLibrary::Calls& calls_;
    llama_sampler* chain_;
};

std::string formattedTurn(const LlamaModelContainer& model, const std::string& prompt) {
    const LlamaLibrary::Calls& calls = model.library().calls();
    const llama_chat_message turn{"user", prompt.c_str()};
    const char* tmpl = model.chatTemplate().empty() ? nullptr : model.chatTemplate().c_str();
    std::string text(prompt.size() * 2 + 256, '\0');
    std::int32_t length = calls.chatApplyTemplate(tmpl, &turn, 1, true, text.data(),
                                                  static_cast<std::int32_t>(text.size()));
    if (length > static_cast<std::int32_t>(text.size())) {
        text.resize(static_cast<std::size_t>(length));
        length = calls.chatApplyTemplate(tmpl, &turn, 1, true, text.data(), length);
    }
    if (length < 0) {
        throw LlamaRuntimeError::chatTemplateUnsupported();
    }
    text.resize(static_cast<std::size_t>(length));
    return text;
}

std::vector<llama_token> tokenized(const LlamaModelContainer& model, const std::string& text) {
    const LlamaLibrary::Calls& calls = model.library().calls();
    if (text.size() > static_cast<std::size_t>(INT32_MAX / 2)) {
        throw LlamaRuntimeError::promptTooLong();
    }
    const auto length = static_cast<std::int32_t>(text.size());
    std::vector<llama_token> tokens(text.size() + 8);
    std::int32_t count = calls.tokenize(model.vocab(), text.data(), length, tokens.data(),
                                        static_cast<std::int32_t>(tokens.size()), true, true);
    if (count < 0) {
        tokens.resize(static_cast<std::size_t>(-count));
        count = calls.tokenize(model.vocab(), text.data(), length, tokens.data(),
                               static_cast<std::int32_t>(tokens.size()), true, true);
    }
    if (count < 0) {
        throw LlamaRuntimeError::promptTooLong();
    }
    tokens.resize(static_cast<std::size_t>(count));
    return tokens;
}

std::string pieceOf(const LlamaModelContainer& model, llama_token token) {
    const LlamaLibrary::Calls& calls = model.library().calls();
    std::string piece(32, '\0');
    std::int32_t n = calls.tokenToPiece(model.vocab(), token, piece.data(),
                                        static_cast<std::int32_t>(piece.size()), 0, false);
    if (n < 0) {
        piece.resize(static_cast<std::size_t>(-n));
        n = calls.tokenToPiece(model.vocab(), token, piece.data(),
                               static_cast<std::int32_t>(piece.size()), 0, false);
    }
    piece.resize(static_cast<std::size_t>(std::max<std::int32_t>(n, 0)));
    return piece;
}

llama_sampler* makeSampler(const LlamaLibrary::Calls& calls,
                           const LocalGenerationParameters& parameters) {
    llama_sampler* chain = calls.samplerChainInit(calls.samplerChainDefaultParams());
    if (parameters.temperature <= 0) {
        calls.samplerChainAdd(chain, calls.samplerInitGreedy());
        return chain;
    }
    if (parameters.topP < 1) {
        calls.samplerChainAdd(chain, calls.samplerInitTopP(parameters.topP, 1));
    }
    calls.samplerChainAdd(chain, calls.samplerInitTemp(parameters.temperature));
    calls.samplerChainAdd(chain, calls.samplerInitDist(kRandomSeed));
    return chain;
}

// Returns false when the generation is to end quietly (stopped); throws on a failure.
bool decoded(const LlamaLibrary::Calls& calls, llama_context* ctx, llama_token* tokens,
             std::int32_t count) {
    const std::int32_t rc = calls.decode(ctx, calls.batchGetOne(tokens, count));
    if (rc == 0) {
        return true;
    }
    // 1: the context is full; 2: the abort callback stopped it.
    if (rc == 1 || rc == 2) {
        return false;
    }
    throw LlamaRuntimeError::decodeFailed(rc);
}

void generate(const LlamaGeneration::Setup& setup, const Continuation<std::string>& out,
              const std::atomic<bool>& stop) {
    const LlamaModelContainer& model = *setup.model;
    const LlamaLibrary::Calls& calls = model.library().calls();
    const int budget = std::max(setup.parameters.maxTokens, 0);
    std::vector<llama_token> prompt = tokenized(model, formattedTurn(model, setup.prompt));
    const std::uint32_t trained = model.trainedContext() > 0
                                      ? static_cast<std::uint32_t>(model.trainedContext())
                                      : kFallbackContext;
    if (prompt.empty() || prompt.size() + 1 >= trained) {
        throw LlamaRuntimeError::promptTooLong();
    }
    const std::uint32_t wanted = static_cast<std::uint32_t>(prompt.size()) +
                                 static_cast<std::uint32_t>(budget) + kContextSlack;

    llama_context_params params = calls.contextDefaultParams();
    params.n_ctx = std::min(wanted, trained);
    params.n_batch = std::min(kBatch, params.n_ctx);
    params.n_ubatch = params.n_batch;
    params.n_seq_max = 1;
    params.n_threads = setup.threads;
    params.n_threads_batch = setup.threads;
    params.no_perf = true;
    params.abort_callback = &abortWhenStopped;
    params.abort_callback_data = const_cast<std::atomic<bool>*>(&stop);
    const Context context(calls, calls.initFromModel(model.model(), params));
    if (context.get() == nullptr) {
        throw LlamaRuntimeError::sessionFailed();
    }
    const Sampler sampler(calls, makeSampler(calls, setup.parameters));

    // The library asserts on a batch above n_batch: the prompt goes in slices.
    const std::uint32_t batch = params.n_batch;
    for (std::size_t at = 0; at < prompt.size(); at += batch) {
        const auto count =
            static_cast<std::int32_t>(std::min<std::size_t>(batch, prompt.size() - at));
        if (stop.load() || !decoded(calls, context.get(), prompt.data() + at, count)) {
            return;
        }
    }

    std::string pending;
    for (int produced = 0; produced < budget && !stop.load(); ++produced) {
        llama_token token = calls.samplerSample(sampler.get(), context.get(), -1);
        if (calls.vocabIsEog(model.vocab(), token)) {
            break;
        }
        // One piece per token, so the reader counts tokens by pieces; a character split across
        // tokens waits for its end.
        pending += pieceOf(model, token);
        const std::size_t complete = LlamaGeneration::completeUtf8Prefix(pending);
        if (out.yield(pending.substr(0, complete)) == YieldResult::terminated) {
            return;
        }
        pending.erase(0, complete);
        if (setup.decodedTokens) {
            setup.decodedTokens->fetch_add(1);
        }
        if (produced + 1 >= budget || !decoded(calls, context.get(), &token, 1)) {
            break;
        }
    }
}

} // namespace

std::size_t LlamaGeneration::completeUtf8Prefix(std::string_view bytes) {
    // Only the last three bytes can belong to an unfinished sequence.
    const std::size_t n = bytes.size();
    for (std::size_t back = 1; back <= std::min<std::size_t>(n, 3); ++back) {
        const auto byte = static_cast<unsigned char>(bytes[n - back]);
        if ((byte & 0xC0) == 0x80) {
            continue;
        }
        std::size_t length = 1;
        if ((byte & 0xE0) == 0xC0) {
            length = 2;
        } else if ((byte & 0xF0) == 0xE0) {
            length = 3;
        } else if ((byte & 0xF8) == 0xF0) {
            length = 4;
        }
        return back < length ? n - back : n;
    }
    return n;
}

void LlamaGeneration::run(const Setup& setup, const Continuation<std::string>& out,
                          const std::atomic<bool>& stop) {
    const LlamaLibrary::StopScope quietOnceStopped(stop);
    try {
        generate(setup, out, stop);
    } catch (...) {
        out.finish(std::current_exception());
        return;
    }
    out.finish();
}

} // namespace orlune
