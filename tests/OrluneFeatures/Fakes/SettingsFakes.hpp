#pragma once

#include "Core/Async/CompletionSource.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/ManualExecutor.hpp"
#include "Core/Async/ObservationRegistrar.hpp"
#include "OrluneFeatures/OnlineSettings/ImageGenerationSettingsReading.hpp"
#include "OrluneFeatures/OnlineSettings/OnlineCleanupSettingsReading.hpp"
#include "OrluneFeatures/OnlineSettings/OnlineTranscriptionSettingsReading.hpp"
#include "OrluneFeatures/Settings/SettingsViewModel.hpp"
#include "OrluneSpeech/Moonshine/MoonshineModelPreparing.hpp"
#include "tests/Support/Settings/RecordingSettingsStore.hpp"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace orlune::settingstest {

struct FakeOnlineCleanup final : OnlineCleanupSettingsReading {
    PolishingMode modeValue = PolishingMode::onDevice;
    std::string providerName = "Azure OpenAI";
    bool ready = false;
    PolishingProvider providerValue = PolishingProvider::azureOpenAI;
    bool keyConfigured = false;
    bool loadingCredential = false;
    // What the two makers hand out while the mode is online.
    std::shared_ptr<RewriteGenerating> transformGenerator;
    std::shared_ptr<RefinementStage> rewriteStage;

    PolishingMode mode() const override { return modeValue; }
    std::string providerDisplayName() const override { return providerName; }
    bool isReady() const override { return ready; }
    Subscription observeChanges(std::function<void()>) const override { return {}; }
    PolishingProvider provider() const override { return providerValue; }
    bool apiKeyConfigured() const override { return keyConfigured; }
    bool isLoadingCredential() const override { return loadingCredential; }
    std::shared_ptr<RewriteGenerating> makeTransformGenerator() const override {
        return modeValue == PolishingMode::online ? transformGenerator : nullptr;
    }
    std::shared_ptr<RefinementStage>
    makeRewriteStage(const std::vector<CustomWord>&) const override {
        return modeValue == PolishingMode::online ? rewriteStage : nullptr;
    }
};

struct FakeOnlineTranscription final : OnlineTranscriptionSettingsReading {
    OnlineTranscriptionProvider providerValue = OnlineTranscriptionProvider::azureMAI;
    OnlineTranscriptionConfiguration config{OnlineTranscriptionProvider::openAICompatible, "",
                                            std::nullopt, std::nullopt, 120};
    bool keyConfigured = false;
    std::string statusText = "Add an API key";
    std::optional<std::string> savedKey;
    std::shared_ptr<HTTPTransport> transport;
    mutable std::vector<OnlineTranscriptionConfiguration> keyRequests;

    OnlineTranscriptionProvider provider() const override { return providerValue; }
    OnlineTranscriptionConfiguration configuration() const override { return config; }
    bool apiKeyConfigured() const override { return keyConfigured; }
    std::string connectionStatusText() const override { return statusText; }
    Task<std::string> apiKey(OnlineTranscriptionConfiguration configuration) const override {
        keyRequests.push_back(configuration);
        return answer(savedKey);
    }
    std::shared_ptr<HTTPTransport> httpTransport() const override { return transport; }
    Subscription observeChanges(std::function<void()>) const override { return {}; }

    static Task<std::string> answer(std::optional<std::string> key) {
        if (!key) {
            throw std::runtime_error("no key");
        }
        co_return *key;
    }
};

struct FakeImages final : ImageGenerationSettingsReading {
    bool on = false;
    std::string summaryText = "Off";
    // The generator handed out while `on`; otherwise the engine is unavailable.
    std::shared_ptr<ImageGenerating> generator;

    bool enabled() const override { return on; }
    std::string statusSummary() const override { return summaryText; }
    Subscription observeChanges(std::function<void()>) const override { return {}; }
    TransformEngine<std::shared_ptr<ImageGenerating>> makeGenerator() const override {
        if (!on || !generator) {
            return TransformEngine<std::shared_ptr<ImageGenerating>>::unavailable(
                TransformAvailability::needsImageProvider(
                    "Turn on Images for diagrams in Settings > Polish & Style."));
        }
        return TransformEngine<std::shared_ptr<ImageGenerating>>::ready(generator);
    }
};

struct FakeInputs final : AudioInputEnumerating {
    std::vector<AudioInputDevice> devices;
    std::vector<std::optional<std::string>> selections;
    int listings = 0;

    std::vector<AudioInputDevice> availableInputs() override {
        ++listings;
        return devices;
    }
    bool selectInput(std::optional<std::string> deviceID) override {
        selections.push_back(std::move(deviceID));
        return true;
    }
};

struct FakeNetworkCost final : NetworkCostReporting {
    bool expensive = false;
    bool isExpensive() const override { return expensive; }
};

// A Moonshine manager that finishes (or fails) only when the test says so, and, like a real
// manager busy with files, does not stop early when its caller is cancelled.
class ScriptedMoonshine final : public MoonshineModelPreparing {
public:
    struct Call {
        PrepareOptions options;
        StatusHandler onStatus;
        CompletionSource<void> end;
    };

    explicit ScriptedMoonshine(Executor& executor)
        : executor_(&executor) {}

    Task<void> prepare(PrepareOptions options, StatusHandler onStatus) override {
        auto call = std::make_shared<Call>(Call{options, std::move(onStatus), {}});
        calls.push_back(call);
        Handle<void> work = spawn(*executor_, untilEnded(call));
        return await(work);
    }

    std::vector<std::shared_ptr<Call>> calls;

private:
    static Task<void> untilEnded(std::shared_ptr<Call> call) { co_await call->end.completion(); }
    static Task<void> await(Handle<void> work) { co_await work; }

    Executor* executor_;
};

// Which fakes the model is made without.
struct Omitting {
    bool enumerator = false;
    bool networkCost = false;
};

// The settings model over a recording store with fakes for everything it is given.
struct ModelFixture {
    ManualExecutor executor;
    std::shared_ptr<testsupport::RecordingSettingsStore> store =
        std::make_shared<testsupport::RecordingSettingsStore>();
    std::shared_ptr<FakeOnlineCleanup> cleanup = std::make_shared<FakeOnlineCleanup>();
    std::shared_ptr<FakeOnlineTranscription> transcription =
        std::make_shared<FakeOnlineTranscription>();
    std::shared_ptr<FakeImages> images = std::make_shared<FakeImages>();
    std::shared_ptr<FakeInputs> inputs = std::make_shared<FakeInputs>();
    std::shared_ptr<FakeNetworkCost> network = std::make_shared<FakeNetworkCost>();
    std::vector<bool> hapticsSwitch;

    SettingsViewModel::Inputs modelInputs(Omitting omitting = {}) {
        SettingsViewModel::Inputs in;
        in.settings = store;
        in.onlineCleanup = cleanup;
        in.onlineTranscription = transcription;
        in.images = images;
        if (!omitting.enumerator) {
            in.audioInputEnumerator = inputs;
        }
        if (!omitting.networkCost) {
            in.networkCost = network;
        }
        in.setHapticsEnabled = [this](bool on) { hapticsSwitch.push_back(on); };
        in.mainExecutor = &executor;
        in.background = &executor;
        return in;
    }

    std::shared_ptr<SettingsViewModel> make() {
        return std::make_shared<SettingsViewModel>(modelInputs());
    }
    std::shared_ptr<SettingsViewModel> make(SettingsViewModel::Inputs in) {
        return std::make_shared<SettingsViewModel>(std::move(in));
    }
};

// Counts the notifications of one property.
class NotificationCounter {
public:
    NotificationCounter(const SettingsViewModel& model, SettingsViewModel::Property property)
        : subscription_(model.observe(property, [this] { ++count_; })) {}
    NotificationCounter(const NotificationCounter&) = delete;
    NotificationCounter& operator=(const NotificationCounter&) = delete;
    int count() const { return count_; }
    void reset() { count_ = 0; }

private:
    int count_ = 0;
    Subscription subscription_;
};

} // namespace orlune::settingstest
