#include "Core/Transforms/TransformError.hpp"
#include "Core/Transforms/TransformPrompt.hpp"
#include "OrluneFeatures/Reshape/ReshapeEngines.hpp"
#include "tests/Cleanup/Fakes/ScriptedGenerator.hpp"
#include "tests/OrluneFeatures/Fakes/LibraryFakes.hpp"
#include "tests/OrluneFeatures/Reshape/ReshapeFakes.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace orlune {
namespace {

using namespace reshapetest;
using orlune::testsupport::ScriptedGenerator;

const TextTransform kBullets = TextTransform::layout(TextLayout::bullets);
const TextTransform kDiagram = TextTransform::diagram(DiagramStyle::flowchart);

class RunnerTest : public ::testing::Test {
protected:
    ManualExecutor executor;
    std::shared_ptr<FakeComposer> composer = std::make_shared<FakeComposer>(executor);
    std::shared_ptr<ScriptedGenerator> local =
        std::make_shared<ScriptedGenerator>(std::vector{ScriptedGenerator::answer("- local")});
    std::shared_ptr<ScriptedGenerator> online =
        std::make_shared<ScriptedGenerator>(std::vector{ScriptedGenerator::answer("- online")});
    std::shared_ptr<Transforming> runner;

    void SetUp() override {
        composer->rewrite = local;
        composer->fixture.cleanup->transformGenerator = online;
        runner = makeTransformRunner(composer, executor);
    }
    void goOnline(PolishingProvider provider) {
        composer->fixture.cleanup->modeValue = PolishingMode::online;
        composer->fixture.cleanup->providerValue = provider;
    }
    TransformResult reshape(const TextTransform& transform, std::string text = "one two three") {
        return librarytest::run(executor, runner->transform(transform, std::move(text)));
    }
    TransformError reshapeError(const TextTransform& transform, std::string text) {
        Handle<TransformResult> handle =
            spawn(executor, runner->transform(transform, std::move(text)));
        executor.runUntilIdle();
        try {
            handle.get();
        } catch (const TransformError& e) {
            return e;
        }
        throw std::logic_error("no TransformError");
    }
};

TEST_F(RunnerTest, OnDeviceTheSystemModelWinsOverTheLocalRewriteModel) {
    composer->systemModelIsAvailable = true;
    composer->loadLocalModel();
    EXPECT_EQ(runner->availability(kBullets), TransformAvailability::ready());
    EXPECT_EQ(*reshape(kBullets).textValue(), "From the system model.");
    EXPECT_TRUE(local->record().calls.empty());
}

TEST_F(RunnerTest, OnDeviceWithoutTheSystemModelTheLocalRewriteModelRuns) {
    composer->loadLocalModel();
    EXPECT_EQ(*reshape(kBullets).textValue(), "- local");
    EXPECT_TRUE(composer->systemModel->prompts.empty());
}

TEST_F(RunnerTest, OnDeviceWithNeitherTheTextTransformsAskForAIPolish) {
    const TransformAvailability expected = TransformAvailability::needsTextEngine(
        "Reshaping needs AI polish. Turn on the on-device rewriter, or add a polishing API, in "
        "Settings > Polish & Style.");
    EXPECT_EQ(runner->availability(kBullets), expected);
    EXPECT_EQ(runner->availability(TextTransform::slackMessage()), expected);
    EXPECT_EQ(runner->availability(kDiagram),
              TransformAvailability::needsImageProvider(
                  "Turn on Images for diagrams in Settings > Polish & Style."))
        << "a diagram reports the image settings";
    EXPECT_EQ(reshapeError(kBullets, "text"), TransformError::unavailable(expected));
}

struct ProviderCase {
    PolishingProvider provider;
    bool keySaved;
    bool lookupRunning;
    std::optional<std::string> missingKeyMessage;
};

class OnlineKeys : public RunnerTest, public ::testing::WithParamInterface<ProviderCase> {};

TEST_P(OnlineKeys, AHostedProviderNeedsASavedKeyUnlessTheLookupStillRuns) {
    const ProviderCase& c = GetParam();
    goOnline(c.provider);
    composer->fixture.cleanup->keyConfigured = c.keySaved;
    composer->fixture.cleanup->loadingCredential = c.lookupRunning;
    const TransformAvailability availability = runner->availability(kBullets);
    if (c.missingKeyMessage) {
        EXPECT_EQ(availability, TransformAvailability::needsTextEngine(*c.missingKeyMessage));
    } else {
        EXPECT_EQ(availability, TransformAvailability::ready());
        EXPECT_EQ(*reshape(kBullets).textValue(), "- online");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OnlineKeys,
    ::testing::Values(
        ProviderCase{PolishingProvider::openAI, false, false,
                     "Add your OpenAI key in Settings > Polish & Style to reshape text."},
        ProviderCase{PolishingProvider::anthropic, false, false,
                     "Add your Anthropic key in Settings > Polish & Style to reshape text."},
        ProviderCase{PolishingProvider::openAI, true, false, std::nullopt},
        ProviderCase{PolishingProvider::openAI, false, true, std::nullopt},
        ProviderCase{PolishingProvider::ollama, false, false, std::nullopt},
        ProviderCase{PolishingProvider::llamaCPP, false, false, std::nullopt},
        ProviderCase{PolishingProvider::custom, false, false, std::nullopt}));

TEST_F(RunnerTest, OnlineWithoutAGeneratorTheSetupIsUnfinished) {
    goOnline(PolishingProvider::ollama);
    composer->fixture.cleanup->transformGenerator = nullptr;
    EXPECT_EQ(runner->availability(kBullets),
              TransformAvailability::needsTextEngine(
                  "Finish setting up your polishing API in Settings."));
}

TEST_F(RunnerTest, TheSameRunnerFollowsTheSettingsAtEveryQuery) {
    goOnline(PolishingProvider::openAI);
    EXPECT_FALSE(runner->availability(kBullets).isReady());
    composer->fixture.cleanup->keyConfigured = true;
    EXPECT_TRUE(runner->availability(kBullets).isReady());
    composer->fixture.cleanup->modeValue = PolishingMode::onDevice;
    EXPECT_FALSE(runner->availability(kBullets).isReady());
}

TEST_F(RunnerTest, BlankTextsFailByTheRuleOfTheirKind) {
    EXPECT_EQ(reshapeError(kDiagram, " \n "), TransformError::invalidRequest())
        << "checked before the image engine, so also while images are off";
    EXPECT_EQ(reshapeError(kBullets, " \n ").kind(), TransformError::Kind::unavailable)
        << "for a text transform the engine is checked first";
    composer->loadLocalModel();
    EXPECT_EQ(reshapeError(kBullets, " \n "), TransformError::invalidRequest());
}

TEST_F(RunnerTest, EveryTextEngineCarriesTheCurrentVocabulary) {
    local = std::make_shared<ScriptedGenerator>(
        std::vector{ScriptedGenerator::answer("- a"), ScriptedGenerator::answer("- b")});
    composer->rewrite = local;
    composer->loadLocalModel();
    reshape(kBullets);
    librarytest::run(executor,
                     composer->dictionaryModel->add("Kubernetes", std::nullopt, Scope::personal));
    reshape(kBullets);
    ASSERT_EQ(local->record().calls.size(), 2u);
    EXPECT_EQ(local->record().calls[0].system.find("Kubernetes"), std::string::npos);
    EXPECT_EQ(local->record().calls[1].system,
              TransformPrompt::systemPrompt(kBullets, {"Kubernetes"}));
    EXPECT_EQ(ReshapeEngines::textEngine(*composer).engine()->timeout(),
              TextTransformer::defaultTimeout);
}

TEST_F(RunnerTest, ADiagramGoesToTheImageEngineWithTheImagePrompt) {
    auto images = std::make_shared<RecordingImages>();
    composer->fixture.images->on = true;
    composer->fixture.images->generator = images;
    EXPECT_TRUE(runner->availability(kDiagram).isReady());
    const TransformResult result = reshape(kDiagram, "  plan the launch  ");
    EXPECT_EQ(*result.imageValue(), images->image);
    EXPECT_EQ(images->prompts, std::vector<std::string>{TransformPrompt::imagePrompt(
                                   DiagramStyle::flowchart, "plan the launch")});
}

TEST_F(RunnerTest, TheEnginesErrorsPassThrough) {
    composer->rewrite =
        std::make_shared<ScriptedGenerator>(std::vector{ScriptedGenerator::fail("quota exceeded")});
    composer->loadLocalModel();
    EXPECT_EQ(reshapeError(kBullets, "some text"), TransformError::failed("quota exceeded"));
}

} // namespace
} // namespace orlune
