/*
 * Checks the settings for online transcription, from the provider's fixed values to the JSON form
 * of a whole configuration. The provider decides the defaults, which hosts are acceptable and
 * whether an API version is required. The endpoint is kept as typed; resolving it yields the
 * normalised URL, and the credential account name is built from that URL's origin. The tables list
 * one configuration per row with an optional result, where no value means unresolved in one test
 * and valid in another.
 */
#include "Core/Json/JsonCoding.hpp"
#include "Core/Json/JsonDecodingError.hpp"
#include "Core/Transcription/OnlineTranscriptionConfiguration.hpp"
#include "Core/Transcription/PolishingMode.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace orlune {
namespace {

using Provider = OnlineTranscriptionProvider;

// Omitted arguments are passed on as nullopt, which asks for the provider's default, unlike an
// empty string. The 60-second time-out lies inside the accepted range, so rows that leave it out
// cannot fail because of it.
OnlineTranscriptionConfiguration config(Provider provider, std::string endpoint,
                                        std::optional<std::string> deployment = std::nullopt,
                                        std::optional<std::string> apiVersion = std::nullopt,
                                        double timeout = 60) {
    return {provider, std::move(endpoint), std::move(deployment), std::move(apiVersion), timeout};
}

TEST(OnlineTranscriptionProvider, Values) {
    // Arrays compare element by element, so the order of the cases is checked along with their
    // number.
    EXPECT_EQ(allCases<Provider>(), (std::array{Provider::azureMAI, Provider::openAICompatible}));
    EXPECT_EQ(fromRaw<Provider>("openAICompatible"), Provider::openAICompatible);
    // Raw values are matched with their exact case.
    EXPECT_EQ(fromRaw<Provider>("AzureMAI"), std::nullopt);
    EXPECT_EQ(displayName(Provider::azureMAI), "MAI Transcribe 2 (Azure preview)");
    EXPECT_EQ(displayName(Provider::openAICompatible), "OpenAI-compatible API");
    EXPECT_EQ(defaultEndpoint(Provider::azureMAI), "");
    EXPECT_EQ(defaultEndpoint(Provider::openAICompatible), "https://api.openai.com/v1");

    const auto mai = capabilities(Provider::azureMAI);
    EXPECT_EQ(mai.maximumRequestAudioBytes, 249'999'999);
    EXPECT_EQ(mai.maximumRequestDurationSeconds, 7199);
    // Extensions are held in a set, without a dot and in lower case; the order written here does
    // not matter.
    EXPECT_EQ(mai.acceptedExtensions, (std::set<std::string>{"wav", "mp3", "flac"}));
    const auto openAI = capabilities(Provider::openAICompatible);
    EXPECT_EQ(openAI.maximumRequestAudioBytes, 25'000'000);
    EXPECT_EQ(openAI.maximumRequestDurationSeconds, 600);
    EXPECT_EQ(openAI.acceptedExtensions,
              (std::set<std::string>{"wav", "mp3", "m4a", "mp4", "webm"}));
}

TEST(PolishingMode, Values) {
    EXPECT_EQ(allCases<PolishingMode>(),
              (std::array{PolishingMode::onDevice, PolishingMode::online}));
    // The raw value and the title are separate strings, so changing displayed wording leaves the
    // raw value alone.
    EXPECT_EQ(rawValue(PolishingMode::online), "online");
    EXPECT_EQ(title(PolishingMode::onDevice), "On-device");
    EXPECT_EQ(subtitle(PolishingMode::onDevice), "Polish on this device, without an API");
    EXPECT_EQ(title(PolishingMode::online), "API / server");
    EXPECT_EQ(subtitle(PolishingMode::online), "Use your API key or a local model server");
}

// Only a missing value is replaced by a default. An explicit empty deployment or version stays
// empty, and the endpoint keeps its surrounding spaces, so trimming is left to later steps.
TEST(OnlineTranscriptionConfiguration, InitializerDefaults) {
    const auto mai = config(Provider::azureMAI, "https://x.cognitiveservices.azure.com");
    EXPECT_EQ(mai.deployment, "MAI-Transcribe-2");
    EXPECT_EQ(mai.apiVersion, "2025-10-15");
    const auto openAI = config(Provider::openAICompatible, "");
    EXPECT_EQ(openAI.deployment, "whisper-1");
    EXPECT_EQ(openAI.apiVersion, "");
    const auto explicitEmpty = config(Provider::azureMAI, " e ", "", "");
    EXPECT_EQ(explicitEmpty.deployment, "");
    EXPECT_EQ(explicitEmpty.apiVersion, "");
    EXPECT_EQ(explicitEmpty.endpoint, " e ");
}

// An empty endpoint falls back to the provider's default, and for azureMAI that default is empty
// too, so nothing resolves. A blank one does not fall back and resolves to nothing for both
// providers. Plain http to a local address is accepted for the compatible API but not for
// azureMAI. The last row shows the normalising: spaces trimmed, scheme and host in lower case,
// default port 443 dropped, path kept.
TEST(OnlineTranscriptionConfiguration, ResolvedEndpoint) {
    struct Case {
        Provider provider;
        const char* endpoint;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {Provider::openAICompatible, "", "https://api.openai.com/v1"},
        {Provider::openAICompatible, " ", std::nullopt},
        {Provider::azureMAI, "", std::nullopt},
        {Provider::azureMAI, "  \n", std::nullopt},
        {Provider::openAICompatible, "http://127.0.0.1:8080/v1", "http://127.0.0.1:8080/v1"},
        {Provider::azureMAI, "http://127.0.0.1:8080/v1", std::nullopt},
        {Provider::azureMAI, " HTTPS://Res.CognitiveServices.Azure.com:443/speech ",
         "https://res.cognitiveservices.azure.com/speech"},
    };
    for (const Case& c : cases) {
        const auto resolved = config(c.provider, c.endpoint).resolvedEndpoint();
        // Turned into an optional string so that a missing URL can be compared with the expected
        // value in the same way as a present one.
        const std::optional<std::string> text =
            resolved ? std::optional(resolved->string()) : std::nullopt;
        EXPECT_EQ(text, c.expected) << rawValue(c.provider) << " '" << c.endpoint << "'";
    }
}

// The name joins a fixed prefix, the provider's raw value and the origin. Changing just the path
// therefore keeps the same stored credential, while another provider, host or port leads to a
// different name.
TEST(OnlineTranscriptionConfiguration, CredentialAccountNameFollowsTheOrigin) {
    const auto name = [](Provider provider, const char* endpoint) {
        return config(provider, endpoint, "m", "v").credentialAccountName();
    };
    // The default endpoint stands in for the empty one, and its "/v1" path does not reach the
    // name.
    EXPECT_EQ(name(Provider::openAICompatible, ""),
              "orlune.transcription.openAICompatible.https://api.openai.com");
    // Host case and an explicit 443 do not change the origin, so both spellings must share one
    // name.
    EXPECT_EQ(name(Provider::openAICompatible, "https://api.example.com/v1/audio"),
              name(Provider::openAICompatible, "https://API.example.com:443/other"));
    // A port other than the scheme's default is part of the origin and stays.
    EXPECT_EQ(name(Provider::openAICompatible, "https://10.0.0.5:8443/api"),
              "orlune.transcription.openAICompatible.https://10.0.0.5:8443");
    EXPECT_EQ(name(Provider::azureMAI, "https://r.cognitiveservices.azure.com/x"),
              "orlune.transcription.azureMAI.https://r.cognitiveservices.azure.com");
    EXPECT_NE(name(Provider::azureMAI, "https://h.example.com"),
              name(Provider::openAICompatible, "https://h.example.com"));
    // Without a resolved endpoint there is no origin, hence no name at all.
    EXPECT_EQ(name(Provider::azureMAI, ""), std::nullopt);
}

// One message is returned at a time, so the order of the checks matters: the "model beats
// time-out" row breaks both rules and must get the model's message. Both time-out limits are
// inclusive, with 4.999 and 600.5 just outside. NaN compares false with any number, so a check
// written as "below 5 or above 600" would let it through.
TEST(OnlineTranscriptionConfiguration, ValidationMessages) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::string maiService = "https://res.cognitiveservices.azure.com";
    // Mixed case on purpose: the host must be recognised whatever its spelling. The match covers
    // names under the Azure OpenAI domain, since the row with the bare domain is valid.
    const std::string azureOpenAI = "https://Res.OpenAI.Azure.COM/openai";
    const std::string endpointMessage = "Enter a valid transcription API endpoint.";
    const std::string maiMessage = "MAI needs your Azure AI Services speech endpoint "
                                   "(.cognitiveservices.azure.com), not the Azure OpenAI endpoint.";
    const std::string modelMessage = "Enter the transcription model name.";
    const std::string timeoutMessage = "Set a timeout between 5 and 600 seconds.";
    const std::string versionMessage = "Enter the Azure Speech API version.";
    struct Case {
        const char* name;
        OnlineTranscriptionConfiguration configuration;
        // No value means that the configuration is valid.
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"valid MAI", config(Provider::azureMAI, maiService), std::nullopt},
        {"valid default OpenAI", config(Provider::openAICompatible, ""), std::nullopt},
        {"no endpoint", config(Provider::azureMAI, ""), endpointMessage},
        {"blank endpoint", config(Provider::openAICompatible, " "), endpointMessage},
        {"MAI on Azure OpenAI", config(Provider::azureMAI, azureOpenAI), maiMessage},
        {"MAI on the bare domain", config(Provider::azureMAI, "https://openai.azure.com"),
         std::nullopt},
        {"OpenAI-compatible on Azure OpenAI", config(Provider::openAICompatible, azureOpenAI),
         std::nullopt},
        {"empty model", config(Provider::azureMAI, maiService, ""), modelMessage},
        {"blank model", config(Provider::openAICompatible, "", " \n\t"), modelMessage},
        {"model beats time-out", config(Provider::openAICompatible, "", "", "", 1), modelMessage},
        {"time-out 5", config(Provider::openAICompatible, "", "m", "", 5), std::nullopt},
        {"time-out 600", config(Provider::openAICompatible, "", "m", "", 600), std::nullopt},
        {"time-out 4.999", config(Provider::openAICompatible, "", "m", "", 4.999), timeoutMessage},
        {"time-out 600.5", config(Provider::openAICompatible, "", "m", "", 600.5), timeoutMessage},
        {"time-out infinite", config(Provider::openAICompatible, "", "m", "", inf), timeoutMessage},
        {"time-out NaN", config(Provider::openAICompatible, "", "m", "", nan), timeoutMessage},
        {"OpenAI without version", config(Provider::openAICompatible, "", "m", ""), std::nullopt},
        {"MAI without version", config(Provider::azureMAI, maiService, "m", " "), versionMessage},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.configuration.validationMessage(), c.expected) << c.name;
    }
}

TEST(OnlineTranscriptionConfiguration, JsonRoundTripAndStrictDecoding) {
    const auto original = config(Provider::azureMAI, "https://r.cognitiveservices.azure.com", "dep",
                                 "2025-10-15", 42.5);
    const Json json = toJson(original);
    // Compared as text, so the order of the members is fixed as well as their names and values.
    EXPECT_EQ(json.dump(), R"({"provider":"azureMAI","endpoint":"https://r.cognitiveservices.)"
                           R"(azure.com","deployment":"dep","apiVersion":"2025-10-15",)"
                           R"("timeoutSeconds":42.5})");
    EXPECT_EQ(fromJson<OnlineTranscriptionConfiguration>(json), original);

    // Each round removes one key from a fresh copy. Decoding must fail instead of falling back to
    // the defaults the constructor would supply.
    for (const char* key : {"provider", "endpoint", "deployment", "apiVersion", "timeoutSeconds"}) {
        Json missing = json;
        missing.erase(key);
        EXPECT_THROW(fromJson<OnlineTranscriptionConfiguration>(missing), JsonDecodingError) << key;
    }
    Json badProvider = json;
    badProvider["provider"] = "whisper";
    EXPECT_THROW(fromJson<OnlineTranscriptionConfiguration>(badProvider), JsonDecodingError);
    Json textTimeout = json;
    // A number written as text is refused, not converted.
    textTimeout["timeoutSeconds"] = "30";
    EXPECT_THROW(fromJson<OnlineTranscriptionConfiguration>(textTimeout), JsonDecodingError);
}

} // namespace
} // namespace orlune
