// The bound llama.cpp libraries: the declared structures against the library's own defaults,
// every call found, and the reasons a folder without a usable library gives.

#include "Models/Runtime/Llama/LlamaLibrary.hpp"
#include "tests/Support/Files/TempDirectory.hpp"
#include "tests/Support/Llama/TinyLanguageModels.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace orlune {
namespace {

namespace fs = std::filesystem;
using testsupport::TinyLanguageModels;

const LlamaLibrary& library() {
    const LlamaLibrary::Opened& opened = TinyLanguageModels::library();
    if (!opened.library) {
        throw std::runtime_error(opened.unavailableReason);
    }
    return *opened.library;
}

TEST(LlamaLibrary, TheBuildsRuntimeOpensFromTheBundledFolderWithEveryCall) {
    const LlamaLibrary::Opened& opened = TinyLanguageModels::library();
    ASSERT_TRUE(opened.library) << opened.unavailableReason;
    EXPECT_EQ(fs::canonical(opened.library->folder()),
              fs::canonical(TinyLanguageModels::runtimeFolder()));
    EXPECT_EQ(LlamaLibrary::symbolNames().size(), 29u);
    EXPECT_EQ(LlamaLibrary::symbolNames().front(), "ggml_backend_load_all_from_path");
}

// A field declared at the wrong place reads another field's default, so these values, the ones
// llama.cpp documents for its defaults, check the layout field by field.
TEST(LlamaLibrary, TheModelParametersAreTheLibrarysLayout) {
    const llama_model_params p = library().calls().modelDefaultParams();
    EXPECT_EQ(p.devices, nullptr);
    EXPECT_EQ(p.tensor_buft_overrides, nullptr);
    EXPECT_EQ(p.n_gpu_layers, -1);
    EXPECT_EQ(p.split_mode, LLAMA_SPLIT_MODE_LAYER);
    EXPECT_EQ(p.load_mode, LLAMA_LOAD_MODE_AUTO);
    EXPECT_EQ(p.lazy_mode, LLAMA_LAZY_MODE_AUTO);
    EXPECT_EQ(p.main_gpu, 0);
    EXPECT_EQ(p.tensor_split, nullptr);
    EXPECT_EQ(p.progress_callback, nullptr);
    EXPECT_EQ(p.progress_callback_user_data, nullptr);
    EXPECT_EQ(p.kv_overrides, nullptr);
    EXPECT_FALSE(p.vocab_only);
    EXPECT_FALSE(p.check_tensors);
    EXPECT_TRUE(p.use_extra_bufts);
    EXPECT_FALSE(p.no_host);
    EXPECT_FALSE(p.no_alloc);
    EXPECT_FALSE(p.load_mtp);
}

TEST(LlamaLibrary, TheContextParametersAreTheLibrarysLayout) {
    const llama_context_params p = library().calls().contextDefaultParams();
    EXPECT_EQ(p.n_ctx, 512u);
    EXPECT_EQ(p.n_batch, 2048u);
    EXPECT_EQ(p.n_ubatch, 512u);
    EXPECT_EQ(p.n_seq_max, 1u);
    EXPECT_EQ(p.n_rs_seq, 0u);
    EXPECT_EQ(p.n_outputs_max, 0u);
    EXPECT_EQ(p.n_outputs_max_per_seq, 1u);
    EXPECT_EQ(p.n_threads, 4);
    EXPECT_EQ(p.n_threads_batch, 4);
    EXPECT_EQ(p.ctx_type, LLAMA_CONTEXT_TYPE_DEFAULT);
    EXPECT_EQ(p.rope_scaling_type, LLAMA_ROPE_SCALING_TYPE_UNSPECIFIED);
    EXPECT_EQ(p.pooling_type, LLAMA_POOLING_TYPE_UNSPECIFIED);
    EXPECT_EQ(p.attention_type, LLAMA_ATTENTION_TYPE_UNSPECIFIED);
    EXPECT_EQ(p.flash_attn_type, LLAMA_FLASH_ATTN_TYPE_AUTO);
    EXPECT_EQ(p.rope_freq_base, 0.0F);
    EXPECT_EQ(p.rope_freq_scale, 0.0F);
    EXPECT_EQ(p.yarn_ext_factor, -1.0F);
    EXPECT_EQ(p.yarn_attn_factor, -1.0F);
    EXPECT_EQ(p.yarn_beta_fast, -1.0F);
    EXPECT_EQ(p.yarn_beta_slow, -1.0F);
    EXPECT_EQ(p.yarn_orig_ctx, 0u);
    EXPECT_EQ(p.defrag_thold, -1.0F);
    EXPECT_EQ(p.cb_eval, nullptr);
    EXPECT_EQ(p.cb_eval_user_data, nullptr);
    EXPECT_EQ(p.type_k, GGML_TYPE_F16);
    EXPECT_EQ(p.type_v, GGML_TYPE_F16);
    EXPECT_EQ(p.abort_callback, nullptr);
    EXPECT_EQ(p.abort_callback_data, nullptr);
    EXPECT_FALSE(p.embeddings);
    EXPECT_TRUE(p.offload_kqv);
    EXPECT_TRUE(p.no_perf);
    EXPECT_TRUE(p.op_offload);
    EXPECT_TRUE(p.swa_full);
    EXPECT_FALSE(p.kv_unified);
    EXPECT_EQ(p.samplers, nullptr);
    EXPECT_EQ(p.n_samplers, 0u);
    EXPECT_EQ(p.ctx_other, nullptr);
}

TEST(LlamaLibrary, AFolderWithoutAUsableLibrarySaysWhy) {
    const testsupport::TempDirectory root("orlune-llama-library");
    const auto copyAs = [](const fs::path& from, const fs::path& to) {
        fs::create_directories(to.parent_path());
        fs::copy_file(from, to);
    };
    const fs::path real = TinyLanguageModels::runtimeFolder();
    // Another library under the expected name: it loads, but has none of the calls.
    const fs::path lacking = root.path() / "lacking";
    copyAs(real / "libggml-base.so", lacking / LlamaLibrary::kFileName);
    copyAs(real / LlamaLibrary::kGgmlFileName, lacking / LlamaLibrary::kGgmlFileName);
    const fs::path garbled = root.path() / "garbled";
    fs::create_directories(garbled);
    std::ofstream(garbled / LlamaLibrary::kFileName) << "not a library";
    copyAs(real / LlamaLibrary::kGgmlFileName, garbled / LlamaLibrary::kGgmlFileName);

    const struct {
        fs::path folder;
        std::string reason;
    } cases[] = {
        {root.path() / "nowhere",
         "The on-device language-model runtime (libllama.v0.5.0.so, llama.cpp 0ad4a86) is not "
         "installed on this system."},
        {lacking,
         "The on-device language-model runtime in " + lacking.string() + " lacks llama_log_set."},
        {garbled, "The on-device language-model runtime could not be loaded from " +
                      (garbled / LlamaLibrary::kFileName).string() + ": "},
    };
    for (const auto& c : cases) {
        const LlamaLibrary::Opened opened = LlamaLibrary::open(c.folder);
        EXPECT_FALSE(opened.library) << c.folder;
        EXPECT_EQ(opened.unavailableReason.rfind(c.reason, 0), 0u) << opened.unavailableReason;
    }
}

TEST(LlamaLibrary, TheModelSlotHoldsOneModelAndACancelledWaitGivesUp) {
    LlamaLibrary::ModelSlot slot;
    auto first = slot.acquire({});
    ASSERT_TRUE(first);
    EXPECT_TRUE(slot.occupied());
    std::stop_source stop;
    stop.request_stop();
    EXPECT_FALSE(slot.acquire(stop.get_token()));
    first.reset();
    EXPECT_FALSE(slot.occupied());
    EXPECT_TRUE(slot.acquire({}));
}

} // namespace
} // namespace orlune
