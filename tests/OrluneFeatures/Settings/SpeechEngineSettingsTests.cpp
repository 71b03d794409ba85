// The speech-engine side of the settings model: the engine for a locale, availability,
// downloads behind the metered-network confirmation, the Moonshine preparation and the
// whole-file transcribers.
#include "Core/Async/RunBlocking.hpp"
#include "Core/Log/LogCapture.hpp"
#include "OrluneFeatures/Settings/PreferenceKeys.hpp"
#include "OrluneFeatures/Settings/SpeechEngineChoice.hpp"
#include "tests/OrluneFeatures/Fakes/SettingsFakes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orlune {
namespace {

using namespace settingstest;
using Property = SettingsViewModel::Property;
using E = SpeechEngineKind;
using Status = ModelAvailability::Status;

class SpeechEngineSettingsTest : public testing::Test, protected ModelFixture {
protected:
    void TearDown() override { executor.runUntilIdle(); }

    std::vector<E> selected;
    std::vector<E> downloads;
    void listen(SettingsViewModel& model) {
        model.setOnEngineSelected([this](E e) { selected.push_back(e); });
        model.setOnDownloadModel([this](E e) { downloads.push_back(e); });
    }
};

TEST_F(SpeechEngineSettingsTest, TheEngineForTheStoredEngineAndLocale) {
    struct Case {
        std::optional<std::string> engine;
        std::optional<std::string> locale;
        E expected;
    };
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, E::nemotron},
        {"parakeet", "en-GB", E::parakeet},
        {"parakeet", "fr-FR", E::appleSpeechAnalyzer},
        {"moonshine", "fr-FR", E::appleSpeechAnalyzer},
        {"moonshine", "EN-us", E::moonshine},
        {"nemotron", "english", E::nemotron},
        {"moonshine", "english", E::appleSpeechAnalyzer},
        {"online", "de-DE", E::online},
        {"appleSpeechAnalyzer", "es-ES", E::appleSpeechAnalyzer},
        {"whisperKit", "en-US", E::nemotron},
        {"Parakeet", "en-US", E::nemotron},
        {"Parakeet", "fr-FR", E::appleSpeechAnalyzer},
        {"", std::nullopt, E::nemotron},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.engine.value_or("(none)") + " / " + c.locale.value_or("(none)"));
        store = std::make_shared<testsupport::RecordingSettingsStore>();
        store->setString(c.engine, PreferenceKeys::speechEngine);
        store->setString(c.locale, PreferenceKeys::locale);
        store->forgetWrites();
        // The workspace runs takes with what this resolves to; the model shows the same.
        EXPECT_EQ(SpeechEngineChoice::resolve(*store), c.expected);
        EXPECT_EQ(make()->speechEngine(), c.expected);
        EXPECT_EQ(store->string(PreferenceKeys::speechEngine), c.engine) << "never rewritten";
    }
}

TEST_F(SpeechEngineSettingsTest, ALocaleTheEngineCannotServeSwitchesToTheSystemEngine) {
    const auto model = make();
    listen(*model);
    NotificationCounter availability(*model, Property::localEngineAvailability);
    store->forgetWrites();
    model->setTranscriptionLocale("de-DE");
    EXPECT_EQ(model->speechEngine(), E::appleSpeechAnalyzer);
    const std::vector<testsupport::RecordingSettingsStore::Write> expected = {
        {std::string(PreferenceKeys::locale), std::optional<std::string>("de-DE")},
        {std::string(PreferenceKeys::speechEngine),
         std::optional<std::string>("appleSpeechAnalyzer")},
    };
    EXPECT_EQ(store->writes(), expected);
    EXPECT_EQ(selected, std::vector<E>{E::appleSpeechAnalyzer});
    EXPECT_EQ(model->localEngineAvailability().engine, E::appleSpeechAnalyzer);
    EXPECT_EQ(availability.count(), 1);

    model->setTranscriptionLocale("en-GB");
    EXPECT_EQ(model->speechEngine(), E::appleSpeechAnalyzer) << "nothing switches back";
    EXPECT_EQ(selected.size(), 1u);
}

// With an engine that cannot run here, the model shows (and, once chosen, stores) the engine
// that serves it, never an English-only one for a locale it cannot take. Starting writes nothing.
TEST_F(SpeechEngineSettingsTest, TheEngineThatServesIsShownAndChosenInPlaceOfOneThatCannotRun) {
    auto in = modelInputs();
    // This machine: no streaming runtime, and no system recogniser either for some cases below.
    bool systemSpeech = true;
    in.servingEngine = [&systemSpeech](E engine) {
        switch (engine) {
        case E::nemotron:
        case E::parakeet:
            return systemSpeech ? E::appleSpeechAnalyzer : engine;
        case E::appleSpeechAnalyzer:
            return systemSpeech ? engine : E::parakeet;
        default:
            return engine;
        }
    };
    store->setString(std::string("nemotron"), PreferenceKeys::speechEngine);
    store->forgetWrites();
    const auto model = make(in);
    listen(*model);
    EXPECT_EQ(model->speechEngine(), E::appleSpeechAnalyzer);
    EXPECT_EQ(model->localEngineAvailability().engine, E::appleSpeechAnalyzer);
    EXPECT_TRUE(store->writes().empty());

    model->setSpeechEngine(E::parakeet);
    EXPECT_EQ(model->speechEngine(), E::appleSpeechAnalyzer);
    EXPECT_EQ(store->string(PreferenceKeys::speechEngine), "appleSpeechAnalyzer");
    EXPECT_EQ(selected, std::vector<E>{E::appleSpeechAnalyzer});

    // Without the system recogniser its request goes to Parakeet in English, but in German
    // the system engine stays (it shows what is missing) rather than an English-only engine.
    systemSpeech = false;
    model->setSpeechEngine(E::appleSpeechAnalyzer);
    EXPECT_EQ(model->speechEngine(), E::parakeet);
    model->setTranscriptionLocale("de-DE");
    EXPECT_EQ(model->speechEngine(), E::appleSpeechAnalyzer);
}

TEST_F(SpeechEngineSettingsTest, TheEnginesOfferedForALocale) {
    const auto model = make();
    model->setTranscriptionLocale("en-GB");
    EXPECT_EQ(model->supportedEngines(), (std::vector<E>{E::nemotron, E::parakeet, E::moonshine,
                                                         E::appleSpeechAnalyzer, E::online}));
    model->setTranscriptionLocale("es-ES");
    EXPECT_EQ(model->supportedEngines(), (std::vector<E>{E::appleSpeechAnalyzer, E::online}));
}

// An engine this machine cannot run is not offered; the settings say why, for the engines the
// locale would have, and while the stored choice is such an engine, that another is used.
TEST_F(SpeechEngineSettingsTest, AnEngineThatCannotRunIsNotOfferedAndTheSettingsSayWhy) {
    auto in = modelInputs();
    in.engineUnavailableReason = [](E engine) -> std::optional<std::string> {
        if (engine == E::moonshine) {
            return std::string("It needs its library.");
        }
        if (engine == E::nemotron) {
            return std::string("It needs more memory.");
        }
        return std::nullopt;
    };
    in.servingEngine = [](E engine) {
        return engine == E::moonshine || engine == E::nemotron ? E::appleSpeechAnalyzer : engine;
    };
    store->setString(std::string("moonshine"), PreferenceKeys::speechEngine);
    const auto model = make(in);
    EXPECT_EQ(model->supportedEngines(),
              (std::vector<E>{E::parakeet, E::appleSpeechAnalyzer, E::online}));
    EXPECT_EQ(model->unofferedEngines(),
              (std::vector<std::string>{"Nemotron Streaming (NVIDIA): It needs more memory.",
                                        "Moonshine v2 Medium: It needs its library."}));
    EXPECT_EQ(model->speechEngine(), E::appleSpeechAnalyzer);
    EXPECT_EQ(model->engineFallbackNotice(),
              "Moonshine v2 Medium can't run on this computer; System speech engine "
              "(PocketSphinx) is used instead.");
    // Only the engines of the locale are listed.
    model->setTranscriptionLocale("de-DE");
    EXPECT_TRUE(model->unofferedEngines().empty());
    // Any pick stores what is shown, and the notice goes.
    EXPECT_EQ(model->engineFallbackNotice(), std::nullopt);
    // A stored engine that only the locale replaced is no fallback to speak of.
    store->setString(std::string("parakeet"), PreferenceKeys::speechEngine);
    EXPECT_EQ(make(in)->engineFallbackNotice(), std::nullopt);
}

TEST_F(SpeechEngineSettingsTest, AssigningTheSameEngineStillRefreshesAndAnnounces) {
    int asked = 0;
    auto in = modelInputs();
    in.availabilityProvider = [&asked](E engine) {
        ++asked;
        return EngineAvailability(engine, Status::notDownloaded(), downloadSizeText(engine));
    };
    const auto model = make(std::move(in));
    listen(*model);
    model->setLocalEngineAvailability(
        EngineAvailability(E::nemotron, Status::downloading(0.5), std::nullopt));
    model->setSpeechEngine(E::nemotron);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(model->localEngineAvailability().status(), Status::notDownloaded());
    EXPECT_EQ(selected, std::vector<E>{E::nemotron});
    EXPECT_EQ(store->writesTo(PreferenceKeys::speechEngine), 1);
}

TEST_F(SpeechEngineSettingsTest, ReportsAboutAnotherEngineAreIgnored) {
    const auto model = make();
    const EngineAvailability other(E::parakeet, Status::downloading(0.3), std::nullopt);
    model->applyEngineAvailability(other);
    EXPECT_EQ(model->localEngineAvailability().engine, E::nemotron);
    const EngineAvailability mine(E::nemotron, Status::downloading(0.3), std::nullopt);
    model->applyEngineAvailability(mine);
    EXPECT_EQ(model->localEngineAvailability(), mine);
}

TEST_F(SpeechEngineSettingsTest, TheOnlineEnginesNameAndAvailability) {
    const auto model = make();
    model->setSpeechEngine(E::online);
    transcription->providerValue = OnlineTranscriptionProvider::openAICompatible;
    EXPECT_EQ(model->speechEngineName(), "OpenAI-compatible API");
    transcription->providerValue = OnlineTranscriptionProvider::azureMAI;
    EXPECT_EQ(model->speechEngineName(), "MAI Transcribe 2 (Azure preview)");

    transcription->statusText = "Add an API key";
    EXPECT_EQ(model->selectedEngineAvailability(),
              EngineAvailability(E::online, Status::unavailable("Add an API key"), std::nullopt));
    transcription->keyConfigured = true;
    EXPECT_EQ(model->selectedEngineAvailability().status(), Status::ready());
    EXPECT_EQ(model->selectedEngineAvailability().availability.name, "Online transcription");
    transcription->config.endpoint = "ftp://example.com";
    transcription->statusText = "The endpoint is not valid";
    EXPECT_EQ(model->selectedEngineAvailability().status(),
              Status::unavailable("The endpoint is not valid"));

    model->setSpeechEngine(E::moonshine);
    EXPECT_EQ(model->speechEngineName(), "Moonshine v2 Medium");
}

TEST_F(SpeechEngineSettingsTest, WhenADownloadMustBeConfirmed) {
    struct Case {
        std::string name;
        E engine;
        bool withReporter;
        bool expensive;
        std::optional<std::string> consented;
        bool confirm;
    };
    const std::vector<Case> cases = {
        {"metered, no consent", E::parakeet, true, true, std::nullopt, true},
        {"metered, consented before", E::parakeet, true, true, "nemotron,parakeet", false},
        {"metered, another model consented", E::moonshine, true, true, "nemotron", true},
        {"unmetered", E::parakeet, true, false, std::nullopt, false},
        {"no reporter", E::nemotron, false, true, std::nullopt, false},
        {"system engine", E::appleSpeechAnalyzer, true, true, std::nullopt, false},
        {"online engine", E::online, true, true, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store = std::make_shared<testsupport::RecordingSettingsStore>();
        store->setString(c.consented, PreferenceKeys::consentedModelDownloads);
        network->expensive = c.expensive;
        const auto model = make(modelInputs({.networkCost = !c.withReporter}));
        model->setSpeechEngine(c.engine);
        EXPECT_EQ(model->needsMeteredConfirmation(), c.confirm);
        EXPECT_EQ(model->isOnUnmeteredNetwork(), !c.withReporter || !c.expensive);
    }
}

TEST_F(SpeechEngineSettingsTest, AMeteredDownloadWaitsForTheConfirmation) {
    network->expensive = true;
    auto in = modelInputs();
    in.availabilityProvider = [](E engine) {
        return EngineAvailability(engine, Status::notDownloaded(), downloadSizeText(engine));
    };
    const auto model = make(std::move(in));
    model->setSpeechEngine(E::parakeet);
    listen(*model);
    model->requestModelDownload();
    EXPECT_EQ(model->meteredDownloadPrompt(),
              (MeteredDownloadPrompt{E::parakeet, downloadSizeText(E::parakeet)}));
    EXPECT_TRUE(downloads.empty());
    EXPECT_EQ(model->localEngineAvailability().status(), Status::notDownloaded());
    EXPECT_EQ(store->string(PreferenceKeys::consentedModelDownloads), std::nullopt)
        << "asking is not consent";

    model->confirmMeteredDownload();
    EXPECT_EQ(model->meteredDownloadPrompt(), std::nullopt);
    EXPECT_EQ(model->localEngineAvailability(),
              EngineAvailability(E::parakeet, Status::downloading(std::nullopt), std::nullopt));
    EXPECT_EQ(downloads, std::vector<E>{E::parakeet});

    // The alert's cancel: the prompt goes and nothing else happens.
    model->requestModelDownload();
    model->setMeteredDownloadPrompt(std::nullopt);
    EXPECT_EQ(downloads.size(), 1u);
}

TEST_F(SpeechEngineSettingsTest, WithoutADownloadCallbackTheButtonDoesNothing) {
    network->expensive = true;
    const auto model = make();
    const EngineAvailability before = model->localEngineAvailability();
    model->requestModelDownload();
    model->startModelDownload();
    EXPECT_EQ(model->meteredDownloadPrompt(), std::nullopt);
    EXPECT_EQ(model->localEngineAvailability(), before);
}

TEST_F(SpeechEngineSettingsTest, AnUnmeteredDownloadStartsAtOnce) {
    const auto model = make();
    listen(*model);
    model->requestModelDownload();
    EXPECT_EQ(downloads, std::vector<E>{E::nemotron});
    EXPECT_EQ(model->localEngineAvailability().status(), Status::downloading(std::nullopt));
}

class MoonshinePreparationTest : public SpeechEngineSettingsTest {
protected:
    void SetUp() override {
        model = make();
        model->setSpeechEngine(E::moonshine);
        store->forgetWrites();
    }
    void TearDown() override {
        for (const auto& call : manager->calls) {
            call->end.resolve();
        }
        executor.runUntilIdle();
    }
    Status reportedStatus() const { return model->localEngineAvailability().status(); }

    std::shared_ptr<SettingsViewModel> model;
    std::shared_ptr<ScriptedMoonshine> manager = std::make_shared<ScriptedMoonshine>(executor);
};

TEST_F(MoonshinePreparationTest, DownloadPermissionComesOnlyFromConsent) {
    struct Case {
        std::string name;
        bool consentedNow;
        std::optional<std::string> consentedBefore;
        bool expensive;
        bool allowDownload;
        std::optional<std::string> storedAfter;
    };
    const std::vector<Case> cases = {
        {"the user asks now", true, std::nullopt, true, true, "moonshine"},
        {"nobody asked, no consent, unmetered", false, std::nullopt, false, false, std::nullopt},
        {"nobody asked, consented before", false, "moonshine", false, true, "moonshine"},
        {"nobody asked, consented, metered", false, "moonshine", true, false, "moonshine"},
        {"another model consented", false, "nemotron", false, false, "nemotron"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store->setString(c.consentedBefore, PreferenceKeys::consentedModelDownloads);
        network->expensive = c.expensive;
        const std::size_t before = manager->calls.size();
        model->prepareMoonshine(manager, c.consentedNow);
        executor.runUntilIdle();
        if (before > 0) {
            manager->calls.back()->end.resolve(); // let the earlier preparation end
            executor.runUntilIdle();
        }
        ASSERT_EQ(manager->calls.size(), before + 1);
        EXPECT_EQ(manager->calls.back()->options.allowDownload, c.allowDownload);
        EXPECT_EQ(manager->calls.back()->options.userInitiated, c.consentedNow);
        EXPECT_EQ(store->string(PreferenceKeys::consentedModelDownloads), c.storedAfter);
    }
}

TEST_F(MoonshinePreparationTest, ReportsReachTheAvailabilityWithTheDownloadSize) {
    model->prepareMoonshine(manager, false);
    executor.runUntilIdle();
    ASSERT_EQ(manager->calls.size(), 1u);
    manager->calls[0]->onStatus(Status::notDownloaded());
    EXPECT_EQ(reportedStatus(), Status::ready()) << "reports are applied on the main executor";
    executor.runUntilIdle();
    EXPECT_EQ(
        model->localEngineAvailability(),
        EngineAvailability(E::moonshine, Status::notDownloaded(), downloadSizeText(E::moonshine)));
    manager->calls[0]->onStatus(Status::ready());
    executor.runUntilIdle();
    EXPECT_EQ(model->localEngineAvailability(),
              EngineAvailability(E::moonshine, Status::ready(), std::nullopt));
}

TEST_F(MoonshinePreparationTest, ASecondPreparationWaitsForTheFirstAndOnlyItsReportsCount) {
    model->prepareMoonshine(manager, false);
    executor.runUntilIdle();
    manager->calls[0]->onStatus(Status::loading());
    executor.runUntilIdle();
    EXPECT_EQ(reportedStatus(), Status::loading());

    model->prepareMoonshine(manager, true);
    executor.runUntilIdle();
    EXPECT_EQ(manager->calls.size(), 1u) << "the first preparation has not ended yet";
    manager->calls[0]->onStatus(Status::failed("stale"));
    executor.runUntilIdle();
    EXPECT_EQ(reportedStatus(), Status::loading()) << "the first one's reports are dropped";

    manager->calls[0]->end.resolve();
    executor.runUntilIdle();
    ASSERT_EQ(manager->calls.size(), 2u);
    manager->calls[1]->onStatus(Status::downloading(0.25));
    executor.runUntilIdle();
    EXPECT_EQ(reportedStatus(), Status::downloading(0.25));
}

TEST_F(MoonshinePreparationTest, AFailureBecomesTheAvailabilityAndALogLine) {
    LogCapture capture;
    model->prepareMoonshine(manager, false);
    executor.runUntilIdle();
    manager->calls[0]->end.fail(
        std::make_exception_ptr(std::runtime_error("Moonshine is still preparing.")));
    executor.runUntilIdle();
    EXPECT_EQ(model->localEngineAvailability(),
              EngineAvailability(E::moonshine, Status::failed("Moonshine is still preparing."),
                                 downloadSizeText(E::moonshine)));
    EXPECT_TRUE(capture.contains("models", "Moonshine preparation failed: Moonshine is still "
                                           "preparing."));
}

TEST_F(MoonshinePreparationTest, AFailureWhileAnotherEngineIsSelectedIsOnlyLogged) {
    LogCapture capture;
    model->prepareMoonshine(manager, false);
    executor.runUntilIdle();
    model->setSpeechEngine(E::parakeet);
    const EngineAvailability parakeet = model->localEngineAvailability();
    manager->calls[0]->onStatus(Status::loading());
    manager->calls[0]->end.fail(std::make_exception_ptr(std::runtime_error("broken files")));
    executor.runUntilIdle();
    EXPECT_EQ(model->localEngineAvailability(), parakeet);
    EXPECT_TRUE(capture.contains("models", "Moonshine preparation failed: broken files"));
}

TEST_F(MoonshinePreparationTest, ACancelledPreparationStaysSilent) {
    LogCapture capture;
    model->prepareMoonshine(manager, false);
    executor.runUntilIdle();
    model->cancelMoonshinePreparation();
    manager->calls[0]->onStatus(Status::ready());
    manager->calls[0]->end.fail(std::make_exception_ptr(std::runtime_error("late failure")));
    executor.runUntilIdle();
    EXPECT_EQ(reportedStatus(), Status::ready()) << "still the provider's, untouched";
    EXPECT_TRUE(capture.records("models").empty());
}

// The running preparation holds the model weakly: releasing the model frees it at once, and
// the reports and failure that come afterwards are dropped: nothing is logged or stored.
TEST_F(MoonshinePreparationTest, APreparationOutlivingTheModelDropsEverything) {
    LogCapture capture;
    model->prepareMoonshine(manager, false);
    executor.runUntilIdle();
    const auto call = manager->calls[0];
    store->forgetWrites();
    const std::weak_ptr<SettingsViewModel> released = model;
    model.reset();
    EXPECT_TRUE(released.expired()) << "the preparation keeps the model alive";
    call->onStatus(Status::ready());
    call->end.fail(std::make_exception_ptr(std::runtime_error("gone")));
    executor.runUntilIdle();
    EXPECT_TRUE(capture.records("models").empty());
    EXPECT_TRUE(store->writes().empty());
}

struct RecordingTranscriber final : AudioTranscribing {
    explicit RecordingTranscriber(TranscriptionEngine e)
        : kind(e) {}
    TranscriptionEngine kind;
    TranscriptionEngine engine() const override { return kind; }
    Task<std::string> transcribe(std::filesystem::path, std::string,
                                 std::vector<std::string>) override {
        co_return "x";
    }
};

TEST_F(SpeechEngineSettingsTest, TheWholeFileTranscriberOfTheSelectedEngine) {
    const auto model = make();
    model->setSpeechEngine(E::appleSpeechAnalyzer);
    EXPECT_EQ(model->makeAudioTranscriber()->engine(), TranscriptionEngine::appleSpeechAnalyzer);
    for (const E engine : {E::nemotron, E::parakeet, E::moonshine}) {
        model->setSpeechEngine(engine);
        const auto transcriber = model->makeAudioTranscriber();
        EXPECT_EQ(transcriber->engine(), transcriptionEngine(engine));
        EXPECT_THROW(
            runUntilIdle(executor, transcriber->transcribe("/nonexistent.m4a", "en-US", {})),
            std::exception)
            << "an engine that is not prepared refuses; no other engine is used";
    }
    std::vector<E> asked;
    model->setOfflineAudioTranscriber([&asked](E engine) {
        asked.push_back(engine);
        return std::make_shared<RecordingTranscriber>(transcriptionEngine(engine));
    });
    model->setSpeechEngine(E::parakeet);
    EXPECT_EQ(model->makeAudioTranscriber()->engine(), TranscriptionEngine::parakeet);
    EXPECT_EQ(asked, std::vector<E>{E::parakeet});
}

TEST_F(SpeechEngineSettingsTest, TheOnlineTranscriberReadsTheKeyForEachRequest) {
    std::optional<OnlineTranscriptionConfiguration> built;
    SettingsViewModel::CredentialSource source;
    auto in = modelInputs();
    in.makeOnlineAudioTranscriber = [&](OnlineTranscriptionConfiguration configuration,
                                        SettingsViewModel::CredentialSource credentials,
                                        std::shared_ptr<HTTPTransport>) {
        built = configuration;
        source = std::move(credentials);
        return std::make_shared<RecordingTranscriber>(TranscriptionEngine::onlineAPI);
    };
    const auto model = make(std::move(in));
    model->setSpeechEngine(E::online);
    transcription->savedKey = "sk-first";
    EXPECT_EQ(model->makeAudioTranscriber()->engine(), TranscriptionEngine::onlineAPI);
    ASSERT_TRUE(built && source);
    EXPECT_EQ(*built, transcription->config);
    EXPECT_EQ(runUntilIdle(executor, source()), "sk-first");
    transcription->savedKey = "sk-second";
    EXPECT_EQ(runUntilIdle(executor, source()), "sk-second");
    EXPECT_EQ(transcription->keyRequests.size(), 2u);

    auto without = modelInputs();
    const auto plain = make(std::move(without));
    plain->setSpeechEngine(E::online);
    EXPECT_EQ(plain->makeAudioTranscriber()->engine(), TranscriptionEngine::onlineAPI);
}

} // namespace
} // namespace orlune
