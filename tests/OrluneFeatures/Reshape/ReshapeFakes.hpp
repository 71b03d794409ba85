#pragma once

#include "Cleanup/SystemModel/SystemLanguageModel.hpp"
#include "Core/Async/CompletionSource.hpp"
#include "Core/Services/ImageGenerating.hpp"
#include "OrluneFeatures/Reshape/Transforming.hpp"
#include "OrluneFeatures/Workspace/CleanupComposing.hpp"
#include "tests/OrluneFeatures/Fakes/HeldDictationStore.hpp"
#include "tests/OrluneFeatures/Fakes/SettingsFakes.hpp"

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace orlune::reshapetest {

// A system language model that is available and answers every prompt with `answer`.
class AnsweringSystemModel final : public SystemLanguageModel {
public:
    std::string answer = "From the system model.";
    mutable std::vector<std::string> prompts;

    Availability availability() const override { return Availability::ready(); }
    bool supportsCurrentLocale() const override { return true; }
    std::unique_ptr<Session> makeSession(std::string) const override {
        return std::make_unique<AnsweringSession>(*this);
    }

private:
    class AnsweringSession final : public Session {
    public:
        explicit AnsweringSession(const AnsweringSystemModel& model)
            : model_(&model) {}
        Task<std::string> respond(std::string prompt, GenerationOptions) override {
            model_->prompts.push_back(prompt);
            co_return model_->answer;
        }
        Task<CleanedText> respondCleaned(std::string prompt, CleanedTextGuide,
                                         GenerationOptions) override {
            model_->prompts.push_back(prompt);
            co_return CleanedText{model_->answer, true};
        }

    private:
        const AnsweringSystemModel* model_;
    };
};

// An image generator that records prompts and answers with a fixed image.
class RecordingImages final : public ImageGenerating {
public:
    std::vector<std::string> prompts;
    GeneratedImage image{{0x89, 0x50, 0x4E, 0x47}, "image/png"};
    Task<GeneratedImage> generateImage(std::string prompt) override {
        prompts.push_back(prompt);
        co_return image;
    }
};

// The cleanup composition over the settings fakes, a dictionary over a store, and scripted
// generators.
class FakeComposer final : public CleanupComposing {
public:
    explicit FakeComposer(Executor& executor)
        : store(std::make_shared<librarytest::HeldDictationStore>())
        , dictionaryModel(std::make_shared<DictionaryViewModel>(store, executor))
        , snippetsModel(std::make_shared<SnippetsViewModel>(store, executor))
        , styleModel(std::make_shared<StyleViewModel>(fixture.store, StylePreset::builtIns())) {
        fixture.images->on = false;
    }

    const SettingsViewModel& settings() const override { return *settingsModel(); }
    std::shared_ptr<DictionaryViewModel> dictionary() const override { return dictionaryModel; }
    std::shared_ptr<SnippetsViewModel> snippets() const override { return snippetsModel; }
    std::shared_ptr<StyleViewModel> style() const override { return styleModel; }
    bool systemModelAvailable() const override { return systemModelIsAvailable; }
    std::shared_ptr<RewriteGenerating> rewriteGenerator() const override { return rewrite; }
    std::shared_ptr<const SystemLanguageModel> systemLanguageModel() const override {
        return systemModel;
    }

    // Made on first use, after the test set the fakes up.
    const std::shared_ptr<SettingsViewModel>& settingsModel() const {
        if (!settingsObject) {
            settingsObject = fixture.make();
        }
        return settingsObject;
    }
    // Makes the local rewrite model ready and loaded.
    void loadLocalModel() {
        settingsModel()->setRewriteModelStatus(
            RewriteModelStatus("Local", ModelAvailability::Status::ready()));
        settingsModel()->setRewriteModelLoaded(true);
    }

    mutable settingstest::ModelFixture fixture;
    mutable std::shared_ptr<SettingsViewModel> settingsObject;
    std::shared_ptr<librarytest::HeldDictationStore> store;
    std::shared_ptr<DictionaryViewModel> dictionaryModel;
    std::shared_ptr<SnippetsViewModel> snippetsModel;
    std::shared_ptr<StyleViewModel> styleModel;
    bool systemModelIsAvailable = false;
    std::shared_ptr<RewriteGenerating> rewrite;
    std::shared_ptr<AnsweringSystemModel> systemModel = std::make_shared<AnsweringSystemModel>();
};

// A Transforming whose answers the test gives, one run at a time.
class ScriptedTransformer final : public Transforming {
public:
    TransformAvailability ready = TransformAvailability::ready();
    struct Run {
        TextTransform transform;
        std::string text;
        CompletionSource<TransformResult> answer;
    };
    std::deque<std::shared_ptr<Run>> runs;
    int cancelled = 0;

    TransformAvailability availability(const TextTransform&) const override { return ready; }
    Task<TransformResult> transform(TextTransform transform, std::string text) override {
        auto run = std::make_shared<Run>(Run{transform, text, {}});
        runs.push_back(run);
        return wait(run, &cancelled);
    }

private:
    static Task<TransformResult> wait(std::shared_ptr<Run> run, int* cancelled) {
        try {
            co_return co_await run->answer.completion();
        } catch (const Cancelled&) {
            ++*cancelled;
            throw;
        }
    }
};

} // namespace orlune::reshapetest
