// The API key fields as a listener on the accessibility bus sees them, from outside the running
// application: any program on the bus can listen, and the application offers to turn the bus
// on. In each key field of Settings (API polishing, API speech, images) a key is typed, pasted,
// saved (which empties the field) and cut; no event the application sends carries a character
// of it, while the field keeps its name, its "password text" role and the focus.

#include "Core/Async/RunLoopExecutor.hpp"
#include "Core/Base/RawEnum.hpp"
#include "Core/Credentials/SecretServiceCredentialStore.hpp"
#include "Core/Engines/SpeechEngineKind.hpp"
#include "Core/Net/PrivateHTTPTransport.hpp"
#include "Core/Settings/JsonFileSettingsStore.hpp"
#include "OrluneFeatures/OnlineSettings/ImageGenerationSettings.hpp"
#include "OrluneFeatures/OnlineSettings/OnlineCleanupSettings.hpp"
#include "OrluneFeatures/OnlineSettings/OnlineTranscriptionSettings.hpp"
#include "OrluneFeatures/Settings/PreferenceKeys.hpp"
#include "tests/Acceptance/Harness/BusListener.hpp"
#include "tests/Acceptance/Journeys/Journey.hpp"
#include "tests/Orlune_Vesk/Support/DesktopTesting.hpp"
#include "tests/Support/Process/ScopedEnvironment.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace orlune::acceptance {
namespace {

using desktoptest::spinUntil;

// The key field of one section: the page it is on and its name.
struct Section {
    const char* name;
    // The settings page's title, as its landing row starts.
    const char* page;
    const char* field;
    // Two letters that make the section's keys its own.
    const char* code;
};

const std::vector<Section> kSections{
    {"API polishing", "Polish & Style", "API key", "Po"},
    {"API speech", "Dictation", "API key", "Sp"},
    {"images", "Polish & Style", "Image API key", "Im"},
};

// What a mask may send in place of a character: GTK's password entries send these.
bool onlyMasks(const std::string& text) {
    std::string rest = text;
    for (const std::string mask : {"\u2022", "\u25CF", "*"}) {
        for (std::size_t at = rest.find(mask); at != std::string::npos; at = rest.find(mask)) {
            rest.erase(at, mask.size());
        }
    }
    return rest.empty();
}

// The events that carry something of `key`: a text change of a password field that is not all
// masks (each typed character is an event of its own, so one character counts), and any event
// whose text or source name holds three characters of the key in a row.
std::vector<std::string> leaks(const std::vector<BusEvent>& events, const std::string& key) {
    std::vector<std::string> out;
    for (const BusEvent& event : events) {
        const bool fieldText = event.sourceRole == "password text" &&
                               event.type.starts_with("object:text-changed") &&
                               !onlyMasks(event.text);
        bool run = false;
        for (std::size_t i = 0; i + 3 <= key.size(); ++i) {
            const std::string piece = key.substr(i, 3);
            run = run || event.text.find(piece) != std::string::npos ||
                  event.sourceName.find(piece) != std::string::npos;
        }
        if (fieldText || run) {
            out.push_back(event.describe());
        }
    }
    return out;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) {
        out += "\n  " + line;
    }
    return out;
}

class SecretFieldJourney : public Journey {
protected:
    // What a person set up in an earlier run, keys not saved yet: polishing through OpenAI, the
    // online speech engine over an OpenAI-compatible service, and images through OpenAI.
    void saveSections() {
        const testsupport::ScopedEnvironment folders(
            {{"XDG_CONFIG_HOME", (home_.path() / "config").string()}});
        auto settings =
            std::make_shared<JsonFileSettingsStore>(JsonFileSettingsStore::defaultPath());
        RunLoopExecutor loop;
        const auto keyring = std::make_shared<SecretServiceCredentialStore>();
        const auto transport = std::make_shared<PrivateHTTPTransport>();
        auto polishing =
            std::make_shared<OnlineCleanupSettings>(settings, keyring, transport, loop);
        polishing->setProvider(PolishingProvider::openAI);
        polishing->setMode(PolishingMode::online);
        auto speech =
            std::make_shared<OnlineTranscriptionSettings>(settings, keyring, transport, loop);
        speech->setProvider(OnlineTranscriptionProvider::openAICompatible);
        speech->setEndpoint("https://speech.example.com/v1");
        speech->setDeployment("whisper-1");
        settings->setString(std::string(rawValue(SpeechEngineKind::online)),
                            PreferenceKeys::speechEngine);
        auto images = std::make_shared<ImageGenerationSettings>(settings, keyring, transport, loop);
        images->setProvider(ImageProvider::openAI);
        images->setEnabled(true);
    }

    // Settings, from the tray; the main window.
    Element openSettings() {
        EXPECT_TRUE(tray_.click("Open Settings\u2026"));
        const Element heading =
            waitFor(app_->process().accessible(), {.role = "heading", .name = "Settings"}, 60s);
        EXPECT_TRUE(heading) << "no settings landing";
        return heading.window();
    }

    // The page whose landing row starts with `title`, opened from the landing.
    bool openPage(const Element& window, const std::string& title) {
        const Element back = find(window, {.role = "push button", .name = "Back to Settings"});
        if (back) {
            EXPECT_TRUE(back.act("Press"));
            EXPECT_TRUE(waitFor(window, {.role = "heading", .name = "Settings"}, 30s));
        }
        for (const Element& button : findAll(window, {.role = "push button"})) {
            if (button.name().starts_with(title + ", ")) {
                return button.act("Press") &&
                       static_cast<bool>(waitFor(window, {.role = "heading", .name = title}, 30s));
            }
        }
        return false;
    }

    // The key field named `name`; its row's Save and Clear are its siblings, each named with
    // what it saves or clears ("Save API key").
    static Element keyField(const Element& window, const std::string& name) {
        return waitFor(window, {.role = "password text", .name = name, .showingOnly = false});
    }
    static Element rowButton(const Element& field, const std::string& verb) {
        for (const Element& button :
             findAll(field.parent(), {.role = "push button", .showingOnly = false})) {
            if (button.name() == verb || button.name().starts_with(verb + " ")) {
                return button;
            }
        }
        return {};
    }

    // Gives the field the focus, as a screen reader user does.
    bool focus(const Element& field) {
        return field.grabFocus() && spinUntil([&] { return field.is("focused"); });
    }
    // Empties the field by keys (what it held goes as a removal, which counts too).
    bool empty(const Element& field) {
        const Element save = rowButton(field, "Save");
        return keyboard_.press("ctrl+a") && keyboard_.press("BackSpace") &&
               spinUntil([&] { return !save.is("enabled"); });
    }
    bool typeKey(const Element& field, const std::string& key) {
        const Element save = rowButton(field, "Save");
        return focus(field) && keyboard_.type(key) && spinUntil([&] { return save.is("enabled"); });
    }

    // The four ways a key passes through the field named `name`; true when the field took it.
    bool pass(const std::string& how, const Element& window, const std::string& name,
              const std::string& key) {
        const Element field = keyField(window, name);
        if (how == "typed") {
            return typeKey(field, key) && empty(field);
        }
        if (how == "pasted") {
            setClipboard(key);
            if (!focus(field)) {
                return false;
            }
            // The application asks this process for the clipboard: nothing is asked of it until
            // the paste has enabled Save (an event, which arrives without asking).
            const std::size_t mark = listener_->count();
            return keyboard_.press("ctrl+v") &&
                   listener_->waitFor(
                       [](const BusEvent& e) {
                           return e.type == "object:state-changed:enabled" && e.detail1 == 1;
                       },
                       mark) &&
                   empty(field);
        }
        if (how == "saved and cleared") {
            // The save empties the field; the stored key is then cleared from the keyring. The
            // row may be made anew for the stored key: its field is found again.
            if (!typeKey(field, key) || !rowButton(field, "Save").act("Press")) {
                return false;
            }
            const auto stored = [&] {
                const Element clear = rowButton(keyField(window, name), "Clear");
                return clear && clear.is("showing");
            };
            if (!spinUntil(stored, 60s)) {
                return false;
            }
            return rowButton(keyField(window, name), "Clear").act("Press") &&
                   spinUntil([&] { return !stored(); }, 60s);
        }
        // Cut: the whole key selected and cut.
        const Element save = rowButton(field, "Save");
        return typeKey(field, key) && keyboard_.press("ctrl+a") && keyboard_.press("ctrl+x") &&
               spinUntil([&] { return !save.is("enabled"); });
    }

    // The listener on the application's events, while the journey runs.
    BusListener* listener_ = nullptr;
};

TEST_F(SecretFieldJourney, NoCharacterOfAKeyReachesTheAccessibilityBus) {
    ASSERT_NO_FATAL_FAILURE(saveSections());
    ASSERT_NO_FATAL_FAILURE(startApplication());

    // The listener hears text changes: another Qt program's field, typed into, sends them.
    {
        Application window(textWindow("probe"));
        ASSERT_TRUE(window.waitForLine("ready"));
        BusListener probe(window.pid());
        ASSERT_TRUE(probe.listening()) << "no listener on the accessibility bus";
        ASSERT_TRUE(window.focus());
        const Element field = waitFor(window.accessible(), {.role = "text"});
        ASSERT_TRUE(spinUntil([&] { return field.is("focused"); }));
        ASSERT_TRUE(keyboard_.type("Xq"));
        EXPECT_TRUE(probe.waitFor([](const BusEvent& e) {
            return e.type == "object:text-changed:insert" && e.text == "q";
        })) << "typing into a plain field sent no text change the listener heard";
    }

    BusListener listener(app_->pid());
    ASSERT_TRUE(listener.listening());
    listener_ = &listener;
    const Element window = openSettings();
    ASSERT_TRUE(window);
    // The keys typed below go to the window with the X input focus: the main window.
    ASSERT_TRUE(app_->process().focus("Orlune")) << "the main window did not take the focus";
    const std::vector<std::string> ways{"typed", "pasted", "saved and cleared", "cut"};
    for (const Section& section : kSections) {
        SCOPED_TRACE(section.name);
        ASSERT_TRUE(openPage(window, section.page)) << "the page did not open";
        for (const std::string& how : ways) {
            SCOPED_TRACE(how);
            const std::string key =
                std::string("sk-") + section.code + std::to_string(how.size()) + "Qv7Jx9Wz";
            listener.clear();
            ASSERT_TRUE(keyField(window, section.field))
                << "no key field named \"" << section.field << "\"";
            ASSERT_TRUE(pass(how, window, section.field, key)) << "the field did not take the key";
            // Found anew: a saved key may have made the row anew.
            const Element field = keyField(window, section.field);
            // Whatever is still on its way arrives before the field's next focus does.
            const std::size_t mark = listener.count();
            ASSERT_TRUE(keyboard_.press("Tab"));
            ASSERT_TRUE(spinUntil([&] { return !field.is("focused"); }));
            ASSERT_TRUE(focus(field));
            ASSERT_TRUE(spinUntil([&] {
                const std::vector<BusEvent> events = listener.events();
                for (std::size_t i = mark; i < events.size(); ++i) {
                    if (events[i].sourceRole == "password text" && events[i].detail1 == 1 &&
                        events[i].type == "object:state-changed:focused") {
                        return true;
                    }
                }
                return false;
            })) << "the field's focus never reached the listener";
            EXPECT_EQ(joined(leaks(listener.events(), key)), "");
            // Still the field it was: its name, its role, the focus, and no text to read.
            EXPECT_EQ(field.role(), "password text");
            EXPECT_EQ(field.name(), section.field);
            EXPECT_TRUE(field.is("focused"));
            EXPECT_TRUE(field.is("editable"));
            EXPECT_EQ(field.text(), section.field) << "read back, the field gives its name only";
        }
    }
}

} // namespace
} // namespace orlune::acceptance
