// Online transcription set up from the Settings pane as a person does it, from outside the
// process: the Dictation page's online speech engine, then in "API speech" the provider, the
// endpoint of a transcription service this test runs on a loopback port, the model and the key
// (saved in the private Secret Service), and the connection test. Then a hot-key take of speech
// from the sound server's pipe source is sent to that service, and the sentence it answers with
// is typed into the focused field of another program. A take whose upload fails keeps its
// recording, offered in the HUD and in History, where Send again saves it.

#include "Core/Async/RunLoopExecutor.hpp"
#include "Core/Base/RawEnum.hpp"
#include "Core/Credentials/SecretServiceCredentialStore.hpp"
#include "Core/Engines/SpeechEngineKind.hpp"
#include "Core/Net/PrivateHTTPTransport.hpp"
#include "Core/Settings/JsonFileSettingsStore.hpp"
#include "OrluneFeatures/OnlineSettings/OnlineTranscriptionSettings.hpp"
#include "OrluneFeatures/Settings/PreferenceKeys.hpp"
#include "tests/Acceptance/Journeys/Journey.hpp"
#include "tests/Orlune_Vesk/Support/DesktopTesting.hpp"
#include "tests/Support/Audio/PulseTestServer.hpp"
#include "tests/Support/Net/FakeTranscriptionService.hpp"
#include "tests/Support/Net/TransportCalls.hpp"
#include "tests/Support/Process/ScopedEnvironment.hpp"

#include <gtest/gtest.h>

#include <iostream>

namespace orlune::acceptance {
namespace {

using desktoptest::spinFor;
using desktoptest::spinUntil;

// Nothing the on-device engines would make of the speech: only the service can have said it.
const std::string kSentence = "Seven violet herons guard the lighthouse keys.";
const std::string kKey = "sk-journey-7f3a9c";
// The connection test sends a second of silence: words for it would fail the test.
const testsupport::Reply kSilence{.status = 200, .body = R"({"text":""})"};
const testsupport::Reply kSpoken{.status = 200, .body = R"({"text":")" + kSentence + R"("})"};
// The service down for a moment: the take's upload fails and its recording is kept.
const testsupport::Reply kUnavailable{.status = 503,
                                      .body = R"({"error":{"message":"Service unavailable"}})"};
const std::string kConnected =
    "Connected \u00B7 the API accepted silent audio. Try dictation to check speech recognition.";

// The first element below `root` whose name starts with `prefix`.
Element startingWith(const Element& root, const Role& role, const std::string& prefix) {
    for (const Element& element : findAll(root, {.role = role})) {
        if (element.name().starts_with(prefix)) {
            return element;
        }
    }
    return {};
}

// The editable field named `name` (a masked one reads as "password text").
Element fieldNamed(const Element& root, const std::string& name) {
    Element found;
    spinUntil([&] {
        for (const Element& element : findAll(root, {.name = name})) {
            if (element.role() == "text" || element.role() == "password text") {
                found = element;
                return true;
            }
        }
        return false;
    });
    return found;
}

class OnlineTranscriptionJourney : public Journey {
protected:
    void SetUp() override {
        Journey::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        pulse_ = testsupport::PulseTestServer::fromEnvironment();
        ORLUNE_REQUIRE_PULSE(pulse_);
        speech_ = pulse_->makeSpeech("go forward ten meters", 4.0, home_.path());
    }

    // The service on its loopback port, answering uploads in turn with `replies` (the last
    // repeats).
    void serve(std::vector<testsupport::Reply> replies) {
        service_ = std::make_unique<testsupport::FakeTranscriptionService>(std::move(replies));
    }

    // What a person saved in an earlier run: the online engine over the loopback service, with
    // its key in the Secret Service, written through the application's own settings classes
    // into the folders the application is about to read.
    void saveEarlierSetUp() {
        const testsupport::ScopedEnvironment folders(
            {{"XDG_CONFIG_HOME", (home_.path() / "config").string()}});
        auto settings =
            std::make_shared<JsonFileSettingsStore>(JsonFileSettingsStore::defaultPath());
        RunLoopExecutor loop;
        auto online = std::make_shared<OnlineTranscriptionSettings>(
            settings, std::make_shared<SecretServiceCredentialStore>(),
            std::make_shared<PrivateHTTPTransport>(), loop);
        online->setProvider(OnlineTranscriptionProvider::openAICompatible);
        online->setEndpoint(service_->url("/v1"));
        online->setDeployment("whisper-1");
        ASSERT_TRUE(testsupport::awaitOn(loop, online->saveAPIKey(kKey)))
            << "the private Secret Service did not store the key";
        settings->setString(std::string(rawValue(SpeechEngineKind::online)),
                            PreferenceKeys::speechEngine);
    }

    // Settings → Dictation, from the tray; the main window.
    Element openDictationPage() {
        EXPECT_TRUE(tray_.click("Open Settings\u2026"));
        const Element heading =
            waitFor(app_->process().accessible(), {.role = "heading", .name = "Settings"}, 60s);
        EXPECT_TRUE(heading) << "no settings landing";
        const Element window = heading.window();
        const Element dictation = startingWith(window, "push button", "Dictation, ");
        EXPECT_TRUE(dictation.act("Press"));
        EXPECT_TRUE(waitFor(window, {.role = "heading", .name = "Dictation"}, 30s))
            << "the Dictation page did not open";
        return window;
    }

    // Chooses the online speech engine; its section's provider picker.
    Element chooseOnlineEngine(const Element& window) {
        const auto online = [&] {
            return startingWith(window, "radio button", "Online transcription. ");
        };
        EXPECT_TRUE(online()) << "the page offers no online speech engine";
        // By keys, as a keyboard user chooses it: Tab to the engines, one stop, whose chosen
        // one takes the focus; then the arrow keys to the online engine, the last.
        Element chosen;
        for (const Element& engine : findAll(window, {.role = "radio button"})) {
            if (engine.parent().isSame(online().parent()) && engine.is("checked")) {
                chosen = engine;
            }
        }
        EXPECT_TRUE(chosen && tabTo(chosen, keyboard_)) << "Tab never reached the engines";
        for (int press = 0; press < 8 && !online().is("checked"); ++press) {
            EXPECT_TRUE(keyboard_.press("Down"));
            spinUntil([&] { return online().is("checked"); }, 5s);
        }
        const Element provider = waitFor(window, {.role = "combo box", .label = "Provider"}, 30s);
        EXPECT_TRUE(provider) << "no \"API speech\" section on the page";
        // The page rebuilt for the choice gives the focus back to the chosen row.
        EXPECT_TRUE(spinUntil([&] { return online().is("focused"); }))
            << "the choice lost the keyboard focus";
        return provider;
    }

    // The section set up for the loopback service: provider, endpoint, model and a saved key.
    void setUpService(const Element& window, const Element& provider) {
        // Reached by Tab, as a keyboard user does, which scrolls the page to it.
        ASSERT_TRUE(tabTo(provider, keyboard_)) << "Tab never reached the provider";
        ASSERT_TRUE(inView(provider)) << "Tab reached the provider out of view";
        ASSERT_TRUE(chooseEntry(provider, keyboard_, "OpenAI-compatible API"))
            << "the provider shows \"" << provider.name() << "\"";
        // The page rebuilt for the choice stays where Tab scrolled it.
        EXPECT_TRUE(inView(provider)) << "the provider picker went out of view";
        const Element endpoint = waitFor(window, {.role = "text", .name = "Endpoint"});
        ASSERT_TRUE(fillField(endpoint, keyboard_, service_->url("/v1")))
            << "the endpoint reads \"" << endpoint.text() << "\"";
        const Element model = waitFor(window, {.role = "text", .name = "Model"});
        ASSERT_TRUE(fillField(model, keyboard_, "whisper-1"));

        // The key row is built anew for the endpoint's origin: found once the endpoint is in.
        const Element key = fieldNamed(window, "API key");
        ASSERT_TRUE(key) << "no key field";
        ASSERT_TRUE(key.grabFocus());
        ASSERT_TRUE(spinUntil([&] { return key.is("focused"); }));
        ASSERT_TRUE(keyboard_.type(kKey));
        const Element save = waitFor(window, {.role = "push button", .name = "Save API key"});
        ASSERT_TRUE(spinUntil([&] { return save.is("enabled"); })) << "Save stays disabled";
        ASSERT_TRUE(save.act("Press"));
        ASSERT_TRUE(waitFor(window, {.name = "Configured \u00B7 not connection-tested"}, 60s))
            << "the section never said the key was stored";
    }

    // The connection test, pressed and answered with `outcome`.
    void testConnection(const Element& window, const std::string& outcome = kConnected) {
        const Element test = waitFor(window, {.role = "push button", .name = "Test"});
        ASSERT_TRUE(spinUntil([&] { return test.is("enabled"); })) << "Test stays disabled";
        ASSERT_TRUE(test.act("Press"));
        ASSERT_TRUE(waitFor(window, {.name = outcome}, 60s)) << "no \"" << outcome << "\"";
    }

    // Opens the other program with its field focused.
    void openTextWindow() {
        window_ = std::make_unique<Application>(textWindow("notes"));
        ASSERT_TRUE(window_->waitForLine("ready"));
        ASSERT_TRUE(window_->focus());
        const Element field = waitFor(window_->accessible(), {.role = "text"});
        ASSERT_TRUE(field) << "the test window's field is not on the accessibility bus";
        ASSERT_TRUE(spinUntil([&] { return field.is("focused"); }));
    }

    // Speaks once the application's microphone is open.
    void speak() {
        ASSERT_TRUE(spinUntil([&] { return pulse_->recording(); }, 60s))
            << "the application never opened the microphone";
        testsupport::PulseFeeder feeder(pulse_->fifo(), speech_);
        ASSERT_TRUE(feeder.wait());
        spinFor(300ms); // the last buffers reach the recorder
    }

    // The hot-key take, started and finished with the shortcut; what reached the field.
    std::string dictate() {
        EXPECT_TRUE(keyboard_.press("ctrl+shift+space"));
        speak();
        EXPECT_TRUE(keyboard_.press("ctrl+shift+space"));
        return window_->readText({.role = "text"}, 180s);
    }

    std::optional<testsupport::PulseTestServer> pulse_;
    std::filesystem::path speech_;
    std::unique_ptr<testsupport::FakeTranscriptionService> service_;
    std::unique_ptr<Application> window_;
};

TEST_F(OnlineTranscriptionJourney, OnlineSpeechSetUpInSettingsTranscribesTheHotKeyTake) {
    serve({kSilence, kSpoken});
    ASSERT_NO_FATAL_FAILURE(startApplication());
    const Element window = openDictationPage();
    ASSERT_TRUE(window);
    const Element provider = chooseOnlineEngine(window);
    ASSERT_TRUE(provider);
    ASSERT_NO_FATAL_FAILURE(setUpService(window, provider));
    ASSERT_NO_FATAL_FAILURE(testConnection(window));
    ASSERT_EQ(service_->count(), 1u) << "the connection test sent no upload";

    ASSERT_NO_FATAL_FAILURE(openTextWindow());
    const std::string typed = dictate();
    std::cout << "typed: " << typed << "\n";
    EXPECT_EQ(typed, kSentence);
    std::vector<Dictation> saved;
    EXPECT_TRUE(spinUntil(
        [&] {
            saved = library();
            return !saved.empty();
        },
        60s))
        << "the take was not saved";
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].text(), kSentence);

    const std::vector<testsupport::ReceivedUpload> uploads = service_->uploads();
    ASSERT_EQ(uploads.size(), 2u) << "the take was not uploaded once";
    for (const testsupport::ReceivedUpload& upload : uploads) {
        EXPECT_EQ(upload.path, "/v1/audio/transcriptions");
        EXPECT_EQ(upload.authorization, "Bearer " + kKey);
    }
    const testsupport::ReceivedUpload& take = uploads.back();
    ASSERT_TRUE(take.parts.contains("model"));
    EXPECT_EQ(take.parts.at("model").content, "whisper-1");
    ASSERT_TRUE(take.parts.contains("file"));
    // The take goes as the recording itself, an MP4 file; the test's silence as WAV.
    const testsupport::ReceivedPart& file = take.parts.at("file");
    EXPECT_EQ(file.contentType, "audio/mp4");
    ASSERT_GT(file.content.size(), 8u);
    EXPECT_EQ(file.content.substr(4, 4), "ftyp") << "the upload is no MP4 file";
    EXPECT_EQ(uploads.front().parts.at("file").contentType, "audio/wav");
}

TEST_F(OnlineTranscriptionJourney, AnOnlineSetUpSavedEarlierServesTheFirstHotKeyTake) {
    serve({kSpoken});
    ASSERT_NO_FATAL_FAILURE(saveEarlierSetUp());
    ASSERT_NO_FATAL_FAILURE(startApplication());
    ASSERT_NO_FATAL_FAILURE(openTextWindow());
    const std::string typed = dictate();
    std::cout << "typed: " << typed << "\n";
    EXPECT_EQ(typed, kSentence);
    const std::vector<testsupport::ReceivedUpload> uploads = service_->uploads();
    ASSERT_EQ(uploads.size(), 1u) << "the take was not uploaded once";
    EXPECT_EQ(uploads[0].path, "/v1/audio/transcriptions");
    EXPECT_EQ(uploads[0].authorization, "Bearer " + kKey);
}

// The buttons named `name` of the application, by whether they are in the main window.
std::vector<Element> buttonsIn(const Element& application, const std::string& name,
                               bool inMainWindow) {
    std::vector<Element> found;
    for (const Element& button : findAll(application, {.role = "push button", .name = name})) {
        if ((button.window().name() == "Orlune") == inMainWindow) {
            found.push_back(button);
        }
    }
    return found;
}

TEST_F(OnlineTranscriptionJourney, AFailedUploadIsOfferedInTheHUDAndHistoryAndSendAgainSavesIt) {
    serve({kUnavailable, kSpoken});
    ASSERT_NO_FATAL_FAILURE(saveEarlierSetUp());
    ASSERT_NO_FATAL_FAILURE(startApplication());
    ASSERT_NO_FATAL_FAILURE(openTextWindow());
    ASSERT_TRUE(keyboard_.press("ctrl+shift+space"));
    ASSERT_NO_FATAL_FAILURE(speak());
    ASSERT_TRUE(keyboard_.press("ctrl+shift+space"));

    // The HUD offers the kept recording, and stays while it does.
    const Element vesk = app_->process().accessible();
    ASSERT_TRUE(spinUntil([&] { return !buttonsIn(vesk, "Send again", false).empty(); }, 120s))
        << "the HUD offers no Send again";
    EXPECT_FALSE(buttonsIn(vesk, "Discard", false).empty());
    picture("hud-kept-upload");
    EXPECT_EQ(service_->count(), 1u);
    EXPECT_TRUE(library().empty()) << "a failed upload saved a dictation";
    spinFor(6s);
    EXPECT_FALSE(buttonsIn(vesk, "Send again", false).empty())
        << "the HUD went while its actions were offered";

    // History offers it too, without a tray: Send again there saves the dictation.
    const Element window = mainWindow();
    ASSERT_TRUE(window) << "no main window";
    ASSERT_TRUE(spinUntil([&] { return !buttonsIn(vesk, "Send again", true).empty(); }, 30s))
        << "History offers no Send again";
    EXPECT_FALSE(buttonsIn(vesk, "Discard", true).empty());
    ASSERT_TRUE(focusWindow(window));
    picture("history-kept-upload");
    ASSERT_TRUE(buttonsIn(vesk, "Send again", true).front().act("Press"));
    std::vector<Dictation> saved;
    ASSERT_TRUE(spinUntil(
        [&] {
            saved = library();
            return !saved.empty();
        },
        120s))
        << "Send again saved nothing";
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].text(), kSentence);
    EXPECT_EQ(service_->count(), 2u) << "the recording was not sent once more";
    // Sent: neither the HUD nor History offers it any longer.
    EXPECT_TRUE(spinUntil(
        [&] {
            return buttonsIn(vesk, "Send again", true).empty() &&
                   buttonsIn(vesk, "Send again", false).empty();
        },
        30s));
}

TEST_F(OnlineTranscriptionJourney, AKeyTheServiceRefusesFailsTheConnectionTest) {
    serve({{.status = 401, .body = R"({"error":{"message":"Incorrect API key provided"}})"}});
    ASSERT_NO_FATAL_FAILURE(startApplication());
    const Element window = openDictationPage();
    ASSERT_TRUE(window);
    const Element provider = chooseOnlineEngine(window);
    ASSERT_TRUE(provider);
    ASSERT_NO_FATAL_FAILURE(setUpService(window, provider));
    ASSERT_NO_FATAL_FAILURE(
        testConnection(window, "The transcription API rejected the key. Check its access."));
    EXPECT_TRUE(waitFor(window, {.name = "Connection test failed"}))
        << "the configuration row does not say the test failed";
    ASSERT_EQ(service_->count(), 1u);
    EXPECT_EQ(service_->uploads()[0].authorization, "Bearer " + kKey);
}

TEST_F(OnlineTranscriptionJourney, TheAPISpeechSectionIsNamedAndReachedByTab) {
    serve({kSilence});
    ASSERT_NO_FATAL_FAILURE(startApplication());
    const Element window = openDictationPage();
    ASSERT_TRUE(window);
    ASSERT_TRUE(chooseOnlineEngine(window));
    EXPECT_EQ(describe(auditWindow(window, keyboard_)), "");
}

} // namespace
} // namespace orlune::acceptance
