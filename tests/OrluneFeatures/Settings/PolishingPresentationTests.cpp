// The polishing texts of the settings model and the rewrite model's download and status.
#include "tests/OrluneFeatures/Fakes/SettingsFakes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orlune {
namespace {

using namespace settingstest;
using Status = ModelAvailability::Status;

class PolishingPresentationTest : public testing::Test, protected ModelFixture {
protected:
    std::shared_ptr<SettingsViewModel> makeWith(bool systemModel) {
        auto in = modelInputs();
        in.appleIntelligenceAvailable = systemModel;
        return make(std::move(in));
    }
    static RewriteModelStatus rewrite(Status status) {
        return RewriteModelStatus("Qwen3-1.7B · GGUF (4-bit)", std::move(status));
    }
};

TEST_F(PolishingPresentationTest, StatusAndEngineNameForEveryState) {
    struct Case {
        std::string name;
        PolishingMode mode;
        bool onlineReady;
        bool aiPolish;
        bool systemModel;
        Status rewriteStatus;
        bool loaded;
        std::string status;
        std::string engine;
        bool usesLocal;
    };
    const std::string local = "Qwen3 1.7B · GGUF (4-bit)";
    const std::vector<Case> cases = {
        {"online, ready", PolishingMode::online, true, true, false, Status::notDownloaded(), false,
         "On - Anthropic", "Anthropic", false},
        {"online, no key", PolishingMode::online, false, false, true, Status::ready(), true,
         "On - API needs setup", "Anthropic - setup required", false},
        {"AI polish off", PolishingMode::onDevice, false, false, true, Status::ready(), true, "Off",
         "Basic (on-device)", false},
        {"system model", PolishingMode::onDevice, false, true, true, Status::notDownloaded(), false,
         "On", "System language model", false},
        {"local model loaded", PolishingMode::onDevice, false, true, false, Status::ready(), true,
         "On", local, true},
        {"local model ready, not loaded", PolishingMode::onDevice, false, true, false,
         Status::ready(), false, "On · finishing load", "Basic (on-device)", false},
        {"not downloaded", PolishingMode::onDevice, false, true, false, Status::notDownloaded(),
         false, "On · model not ready", "Basic (on-device)", false},
        {"failed", PolishingMode::onDevice, false, true, false, Status::failed("disk"), false,
         "On · model not ready", "Basic (on-device)", false},
        {"downloading", PolishingMode::onDevice, false, true, false, Status::downloading(0.4),
         false, "On · model preparing", "Basic (on-device)", false},
        {"loading", PolishingMode::onDevice, false, true, false, Status::loading(), false,
         "On · model preparing", "Basic (on-device)", false},
        {"needs repair", PolishingMode::onDevice, false, true, false, Status::needsRepair("files"),
         false, "On · model needs repair", "Basic (on-device)", false},
        {"unavailable", PolishingMode::onDevice, false, true, false,
         Status::unavailable("no runtime"), false, "On · unavailable on this device",
         "Basic (on-device)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cleanup->modeValue = c.mode;
        cleanup->ready = c.onlineReady;
        cleanup->providerName = "Anthropic";
        const auto model = makeWith(c.systemModel);
        model->setSystemModelCleanup(c.aiPolish);
        model->setRewriteModelStatus(rewrite(c.rewriteStatus));
        model->setRewriteModelLoaded(c.loaded);
        EXPECT_EQ(model->polishingStatus(), c.status);
        EXPECT_EQ(model->polishingEngineName(), c.engine);
        EXPECT_EQ(model->usesLocalRewriteModel(), c.usesLocal);
    }
}

TEST_F(PolishingPresentationTest, WhatLeavesTheMachine) {
    const auto model = make();
    const std::vector<std::tuple<SpeechEngineKind, PolishingMode, std::string>> cases = {
        {SpeechEngineKind::online, PolishingMode::online,
         "Audio and polishing text go to your selected APIs"},
        {SpeechEngineKind::online, PolishingMode::onDevice,
         "Audio goes to your selected speech API · polishing stays on-device"},
        {SpeechEngineKind::parakeet, PolishingMode::online, "On-device, except API polish"},
        {SpeechEngineKind::appleSpeechAnalyzer, PolishingMode::onDevice, "On-device"},
    };
    for (const auto& [engine, mode, text] : cases) {
        model->setSpeechEngine(engine);
        cleanup->modeValue = mode;
        EXPECT_EQ(model->dataFlowSummary(), text);
    }
}

TEST_F(PolishingPresentationTest, TheRewriteModelsNameAndDetail) {
    const auto model = make();
    model->setRewriteModelRepoID("mlx-community/gemma-3-1b-it-4bit");
    EXPECT_EQ(model->rewriteModelName(), "Gemma 3 1B");
    EXPECT_EQ(model->onDevicePolishingDetail(), "Polish on-device with Gemma 3 1B");
    EXPECT_EQ(model->rewriteModelDetail(),
              RewriteModel::downloadHint("mlx-community/gemma-3-1b-it-4bit"));
    EXPECT_EQ(model->rewriteModelOptions().size(), RewriteModel::options().size());
}

TEST_F(PolishingPresentationTest, TheDownloadingStatusNamesTheSelectedModel) {
    const auto model = make();
    int downloads = 0;
    model->downloadRewriteModel();
    EXPECT_EQ(model->rewriteModelStatus(), rewrite(Status::notDownloaded()))
        << "without a download callback nothing changes";

    model->setOnDownloadRewriteModel([&downloads] { ++downloads; });
    model->downloadRewriteModel();
    EXPECT_EQ(model->rewriteModelStatus(),
              RewriteModelStatus("Qwen3-1.7B · GGUF (4-bit)", Status::downloading(std::nullopt)));
    model->setRewriteModelRepoID("mlx-community/Llama-3.2-1B-Instruct-4bit");
    model->downloadRewriteModel();
    EXPECT_EQ(model->rewriteModelStatus(),
              RewriteModelStatus("Llama 3.2 1B · GGUF (4-bit)", Status::downloading(std::nullopt)));
    EXPECT_EQ(downloads, 2);
}

TEST_F(PolishingPresentationTest, AStatusOtherThanReadyUnloadsTheModel) {
    const auto model = make();
    NotificationCounter loaded(*model, SettingsViewModel::Property::rewriteModelLoaded);
    model->setRewriteModelLoaded(true);
    model->applyRewriteModelStatus(rewrite(Status::ready()));
    EXPECT_TRUE(model->rewriteModelLoaded());
    model->applyRewriteModelStatus(rewrite(Status::failed("out of memory")));
    EXPECT_FALSE(model->rewriteModelLoaded());
    EXPECT_EQ(model->rewriteModelStatus(), rewrite(Status::failed("out of memory")));
    model->applyRewriteModelStatus(rewrite(Status::loading()));
    EXPECT_EQ(loaded.count(), 2) << "set once, cleared once";
}

} // namespace
} // namespace orlune
