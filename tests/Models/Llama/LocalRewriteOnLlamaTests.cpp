// The rewrite stage "llm" on the real llama.cpp runtime: a model folder checked against its
// pinned file, loaded by the manager, polished through the staged refiner, and the time budget
// ending the generation itself, not only its wait.

#include "Cleanup/Generative/LocalModelRefiner.hpp"
#include "Cleanup/Refiner/StagedTextRefiner.hpp"
#include "Cleanup/Rewrite/PolishExecutionError.hpp"
#include "Cleanup/RewriteModels/RewriteLatencyBudget.hpp"
#include "Cleanup/RewriteModels/RewriteModel.hpp"
#include "Core/Async/ManualExecutor.hpp"
#include "Core/Async/RunBlocking.hpp"
#include "Core/Async/ThreadPool.hpp"
#include "Core/Errors/ErrorDescription.hpp"
#include "Models/Download/ModelHubDownloader.hpp"
#include "Models/Generation/LocalRewriteGenerator.hpp"
#include "Models/Manager/RewriteModelManager.hpp"
#include "Models/Runtime/Llama/LlamaLanguageModelRuntime.hpp"
#include "tests/Support/Files/TempDirectory.hpp"
#include "tests/Support/Llama/TinyLanguageModels.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace orlune {
namespace {

namespace fs = std::filesystem;
using testsupport::TinyLanguageModels;

class LocalRewriteOnLlama : public ::testing::Test {
protected:
    std::shared_ptr<RewriteModelManager> managerFor(const fs::path& model) {
        const std::string repoID(RewriteModel::primaryRepoID);
        folder = TinyLanguageModels::install(layout, repoID, model);
        ModelHubDownloader::Configuration configuration;
        configuration.exports = {TinyLanguageModels::pinned(repoID, model)};
        auto downloader = std::make_shared<ModelHubDownloader>(layout, configuration);
        return std::make_shared<RewriteModelManager>(repoID, runtime, downloader, workers,
                                                     RewriteModelManager::Options{});
    }
    std::shared_ptr<LocalModelRefiner> stageOver(std::shared_ptr<RewriteModelManager> manager) {
        auto generator =
            std::make_shared<LocalRewriteGenerator>(std::move(manager), 1024, 0.2F, 0.85F);
        return std::make_shared<LocalModelRefiner>(generator, CleanupPromptBuilder(),
                                                   RewriteLatencyBudget::aiRewrite);
    }

    testsupport::TempDirectory root{"orlune-llama-rewrite"};
    ModelCacheLayout layout{root.path() / "models"};
    fs::path folder;
    ThreadPool workers{2};
    std::shared_ptr<LlamaLanguageModelRuntime> runtime =
        std::make_shared<LlamaLanguageModelRuntime>(TinyLanguageModels::library(), workers,
                                                    LlamaLanguageModelRuntime::Options{1});
};

TEST_F(LocalRewriteOnLlama, TheLlmStagePolishesWithTheLoadedModel) {
    auto manager = managerFor(TinyLanguageModels::rewriteModel());
    runBlocking(manager->prepare(std::nullopt, false, {}));
    ASSERT_EQ(manager->state(), RewriteModelState::ready());

    StagedTextRefiner refiner({stageOver(manager)});
    const RefinedText refined = runBlocking(refiner.refine("hello world", StylePreset::standard()));
    EXPECT_EQ(refined.text, "Hello, world.");
    ASSERT_EQ(refined.appliedStages.size(), 1u);
    EXPECT_EQ(refined.appliedStages[0].text(), "llm");
    ASSERT_TRUE(refined.polishReport);
    EXPECT_EQ(refined.polishReport->engine, PolishEngine::onDeviceModel);
    EXPECT_EQ(refined.polishReport->outcome.kind(), PolishOutcome::Kind::changed);
}

TEST_F(LocalRewriteOnLlama, AFileThatIsNotThePinnedOneIsNeverLoaded) {
    auto manager = managerFor(TinyLanguageModels::rewriteModel());
    // Cut short after the download: the folder still looks complete by its size alone.
    const fs::path file = folder / "tiny-Q4_K_M.gguf";
    fs::resize_file(file, fs::file_size(file) - 1000);
    EXPECT_THROW(runBlocking(manager->prepare(std::nullopt, false, {})), std::exception);
    EXPECT_EQ(manager->state(),
              RewriteModelState::failed(
                  "The model file tiny-Q4_K_M.gguf failed its integrity check (hash mismatch)."));
    EXPECT_FALSE(TinyLanguageModels::library().library->modelSlot().occupied());
}

TEST_F(LocalRewriteOnLlama, TheBudgetStopsTheGenerationWithinATokenOfItsEnd) {
    auto manager = managerFor(TinyLanguageModels::endlessModel());
    runBlocking(manager->prepare(std::nullopt, false, {}));
    const std::shared_ptr<LocalModelRefiner> stage = stageOver(manager);

    // The budget runs in virtual time; the model runs for real and would never stop by itself.
    ManualExecutor main;
    Handle<std::string> polish = spawn(main, stage->apply("go on", StylePreset::standard()));
    while (runtime->decodedTokens() < 20 && !polish.done()) {
        main.runUntilIdle();
        std::this_thread::yield();
    }
    EXPECT_FALSE(polish.done());
    main.advanceBy(RewriteLatencyBudget::aiRewrite);
    main.runUntilIdle();
    ASSERT_TRUE(polish.done());
    try {
        polish.take();
        ADD_FAILURE() << "the polish did not time out";
    } catch (...) {
        EXPECT_EQ(userFacingDescription(std::current_exception()),
                  "The on-device polish took too long.");
    }
    const long atBudget = runtime->decodedTokens();
    // Joining the workers waits for the generation: it must have ended on its own.
    workers.shutdown();
    EXPECT_LE(runtime->decodedTokens() - atBudget, 2);
}

} // namespace
} // namespace orlune
