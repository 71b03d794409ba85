// An endpoint typed with a user name, password or query never reaches the settings file as
// typed, in any of the three online settings: the field keeps the text, the file keeps no part
// of it, and the configuration says why.

#include "Core/Net/OnlineEndpoint.hpp"
#include "OrluneFeatures/OnlineSettings/ImageGenerationSettings.hpp"
#include "OrluneFeatures/OnlineSettings/OnlineCleanupSettings.hpp"
#include "OrluneFeatures/OnlineSettings/OnlineTranscriptionSettings.hpp"
#include "tests/OrluneFeatures/OnlineSettings/OnlineSettingsFixtures.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace orlune::onlinesettingstest {
namespace {

using testsupport::RecordingSettingsStore;

// What a settings model takes, and what each of the three does with an endpoint.
struct Section {
    const char* name;
    // Sets the endpoint; its configuration's validation message then.
    std::function<std::optional<std::string>(const std::string&)> type;
    // The endpoint the model holds.
    std::function<std::string()> held;
};

// Everything the store was given, in one text.
std::string written(const RecordingSettingsStore& store) {
    std::string all;
    for (const RecordingSettingsStore::Write& w : store.writes()) {
        if (const auto* text = std::get_if<std::optional<std::string>>(&w.value); text && *text) {
            all += **text + "\n";
        }
    }
    return all;
}

TEST(EndpointStorage, AnEndpointThatCanCarryAKeyIsNeverStoredAsTyped) {
    Executors executors;
    const auto store = std::make_shared<RecordingSettingsStore>();
    const auto credentials = std::make_shared<SwitchableCredentialStore>();
    const auto transport = std::make_shared<HangingTransport>();
    const auto polishing =
        std::make_shared<OnlineCleanupSettings>(store, credentials, transport, executors.pool);
    polishing->setProvider(PolishingProvider::custom);
    const auto speech = std::make_shared<OnlineTranscriptionSettings>(store, credentials, transport,
                                                                      executors.pool);
    const auto images =
        std::make_shared<ImageGenerationSettings>(store, credentials, transport, executors.pool);
    images->setProvider(ImageProvider::openAI);
    const std::vector<Section> sections{
        {"polishing",
         [&](const std::string& e) {
             polishing->setEndpoint(e);
             return polishing->configuration().validationMessage();
         },
         [&] { return polishing->endpoint(); }},
        {"speech",
         [&](const std::string& e) {
             speech->setEndpoint(e);
             return speech->configuration().validationMessage();
         },
         [&] { return speech->endpoint(); }},
        {"images",
         [&](const std::string& e) {
             images->setEndpoint(e);
             return images->configuration().validationMessage();
         },
         [&] { return images->configuration().endpoint; }},
    };
    // Each holds "zq7" where the key would be.
    const std::vector<std::string> refused{
        "https://me:sk-zq7@api.example.com/v1",
        "https://sk-zq7@api.example.com/v1",
        "https://api.example.com/v1?api-key=sk-zq7",
        "https://api.example.com/?zq7",
        // On the way to the first: the password before its "@".
        "https://me:sk-zq7",
        "api.example.com:zq7",
    };
    const std::vector<std::string> kept{
        "https://api.example.com/v1",
        "http://[::1]:11434/v1",
        "https://api.example.com:8443",
        "https://api.example.com/a:b/zq7@path",
    };
    for (const Section& section : sections) {
        SCOPED_TRACE(section.name);
        for (const std::string& endpoint : refused) {
            store->forgetWrites();
            EXPECT_EQ(section.type(endpoint),
                      std::optional<std::string>(OnlineEndpoint::kNotStoredMessage))
                << endpoint;
            EXPECT_EQ(section.held(), endpoint) << "the field keeps what was typed";
            EXPECT_EQ(written(*store).find("zq7"), std::string::npos) << endpoint;
        }
        for (const std::string& endpoint : kept) {
            store->forgetWrites();
            EXPECT_NE(section.type(endpoint),
                      std::optional<std::string>(OnlineEndpoint::kNotStoredMessage))
                << endpoint;
            EXPECT_NE(written(*store).find(endpoint), std::string::npos) << endpoint;
        }
    }
    executors.settle();
}

} // namespace
} // namespace orlune::onlinesettingstest
