#include "Cleanup/Images/ImageAPIConfiguration.hpp"
#include "Core/Base/Sha256.hpp"
#include "Core/Json/JsonDecodingError.hpp"
#include "Core/Net/OnlineEndpoint.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <ostream>
#include <string>

namespace orlune {
namespace {

using I = ImageProvider;

TEST(ImageProvider, TableOfFixedValues) {
    EXPECT_EQ(allCases<I>(), (std::array{I::azureOpenAI, I::openAI, I::googleImagen}));
    EXPECT_EQ(rawValue(I::googleImagen), "googleImagen");
    EXPECT_EQ(fromRaw<I>("dallE"), std::nullopt);
    EXPECT_EQ(displayName(I::azureOpenAI), "Azure OpenAI");
    EXPECT_EQ(displayName(I::openAI), "OpenAI");
    EXPECT_EQ(displayName(I::googleImagen), "Google Imagen");
    EXPECT_EQ(defaultEndpoint(I::azureOpenAI), "");
    EXPECT_EQ(defaultModel(I::azureOpenAI), "gpt-image-1");
    EXPECT_EQ(defaultModel(I::openAI), "gpt-image-1");
    EXPECT_EQ(defaultModel(I::googleImagen), "imagen-4.0-generate-001");
}

struct ValidationCase {
    const char* label;
    I provider;
    const char* endpoint;
    const char* model;
    const char* apiVersion;
    double timeout;
    std::optional<std::string> message;
};

std::ostream& operator<<(std::ostream& os, const ValidationCase& c) {
    return os << c.label;
}

class ImageValidation : public ::testing::TestWithParam<ValidationCase> {};

TEST_P(ImageValidation, ReportsTheFirstProblem) {
    const auto& c = GetParam();
    EXPECT_EQ(ImageAPIConfiguration(c.provider, c.endpoint, c.model, c.apiVersion, c.timeout)
                  .validationMessage(),
              c.message);
}

const std::optional<std::string> valid;
const char* const kTimeout = "Use a timeout between 5 and 120 seconds.";
const char* const kEndpoint = "Enter a valid HTTPS endpoint for images.";
const char* const kModel =
    "Enter a deployment or model name (letters, numbers, dots, hyphens or underscores).";

INSTANTIATE_TEST_SUITE_P(
    Table, ImageValidation,
    ::testing::Values(
        ValidationCase{"openAIDefaults", I::openAI, "", "gpt-image-1", "", 120, valid},
        ValidationCase{"imagenDefaults", I::googleImagen, "", "imagen-4.0-generate-001", "", 5,
                       valid},
        ValidationCase{"timeoutFirst", I::azureOpenAI, "", "", "", 4.9, kTimeout},
        ValidationCase{"timeoutTooLong", I::openAI, "", "gpt-image-1", "", 121, kTimeout},
        ValidationCase{"timeoutNaN", I::openAI, "", "gpt-image-1", "",
                       std::numeric_limits<double>::quiet_NaN(), kTimeout},
        ValidationCase{"azureWithoutEndpoint", I::azureOpenAI, "", "dep", "v", 60, kEndpoint},
        ValidationCase{"plainHttpToPublicHost", I::openAI, "http://8.8.8.8/v1", "m", "", 60,
                       kEndpoint},
        ValidationCase{"plainHttpToLan", I::openAI, "http://192.168.1.5:8080/v1", "m", "", 60,
                       valid},
        // Not stored either: a query can carry a key.
        ValidationCase{"query", I::openAI, "https://api.example.com/v1?x", "m", "", 60,
                       std::string(OnlineEndpoint::kNotStoredMessage)},
        ValidationCase{"underscoreAndDot", I::azureOpenAI, "https://r.openai.azure.com",
                       "my_deploy.v2", "v", 60, valid},
        ValidationCase{"leadingHyphen", I::openAI, "", "-beta", "", 60, kModel},
        ValidationCase{"leadingDot", I::openAI, "", ".model", "", 60, kModel},
        ValidationCase{"space", I::openAI, "", "my model", "", 60, kModel},
        ValidationCase{"slash", I::openAI, "", "a/b", "", 60, kModel},
        ValidationCase{"emptyModel", I::openAI, "", "", "", 60, kModel},
        ValidationCase{"azureWithoutVersion", I::azureOpenAI, "https://r.openai.azure.com", "dep",
                       "", 60, "Enter an API version for images."},
        ValidationCase{"openAIWithoutVersion", I::openAI, "", "gpt-image-1", "", 60, valid}));

TEST(ImageAPIConfiguration, CredentialAccountIsScopedToProviderAndOrigin) {
    const auto account = [](I provider, const char* endpoint) {
        return ImageAPIConfiguration(provider, endpoint, "m", "v", 60).credentialAccount();
    };
    EXPECT_EQ(account(I::openAI, ""),
              "orlune.images.openAI." + sha256Hex("https://api.openai.com"));
    EXPECT_EQ(account(I::googleImagen, ""),
              "orlune.images.googleImagen." +
                  sha256Hex("https://generativelanguage.googleapis.com"));
    EXPECT_EQ(account(I::openAI, "https://img.example/v1"),
              account(I::openAI, "https://IMG.example/x"));
    EXPECT_NE(account(I::openAI, "https://img.example:8443/v1"),
              account(I::openAI, "https://img.example/v1"));
    EXPECT_NE(account(I::googleImagen, "https://img.example/v1"),
              account(I::openAI, "https://img.example/v1"));
    EXPECT_EQ(account(I::azureOpenAI, ""), std::nullopt);
}

TEST(ImageAPIConfiguration, RequestURLs) {
    EXPECT_EQ(ImageAPIConfiguration(I::openAI, "", "gpt-image-1", "", 60).requestURL()->string(),
              "https://api.openai.com/v1/images/generations");
    EXPECT_EQ(ImageAPIConfiguration(I::googleImagen, "", "imagen-4.0-generate-001", "", 60)
                  .requestURL()
                  ->string(),
              "https://generativelanguage.googleapis.com/v1beta/models/"
              "imagen-4.0-generate-001:predict");
    EXPECT_EQ(ImageAPIConfiguration(I::azureOpenAI, "https://r.openai.azure.com/", "img",
                                    std::string(ImageAPIConfiguration::defaultAPIVersion), 60)
                  .requestURL()
                  ->string(),
              "https://r.openai.azure.com/openai/deployments/img/images/"
              "generations?api-version=2025-04-01-preview");
    EXPECT_EQ(ImageAPIConfiguration(I::azureOpenAI, "https://r.openai.azure.com", "img", "", 60)
                  .requestURL(),
              std::nullopt);
}

TEST(ImageAPIConfiguration, TrimsOnConstructionButNotOnDecoding) {
    const ImageAPIConfiguration trimmed(I::openAI, " https://api.openai.com/v1 ", " gpt-image-1\n",
                                        "\t", 60);
    EXPECT_EQ(trimmed.endpoint, "https://api.openai.com/v1");
    EXPECT_EQ(trimmed.model, "gpt-image-1");
    EXPECT_EQ(trimmed.apiVersion, "");
    const auto decoded = ImageAPIConfiguration::fromJson(Json::parse(
        R"({"provider": "openAI", "endpoint": "", "model": " gpt-image-1\n", "apiVersion": "",
            "timeoutSeconds": 120})"));
    EXPECT_EQ(decoded.model, " gpt-image-1\n");
    EXPECT_TRUE(decoded.validationMessage().has_value());
}

TEST(ImageAPIConfiguration, JsonFormRoundTripsAndReadsStrictly) {
    const ImageAPIConfiguration config(I::azureOpenAI, "https://r.openai.azure.com", "img",
                                       "2025-04-01-preview", 90.5);
    const Json json = config.toJson();
    EXPECT_EQ(json.dump(),
              R"({"provider":"azureOpenAI","endpoint":"https://r.openai.azure.com",)"
              R"("model":"img","apiVersion":"2025-04-01-preview","timeoutSeconds":90.5})");
    EXPECT_EQ(ImageAPIConfiguration::fromJson(json), config);
    for (
        const char* broken :
        {R"({"provider": "dallE", "endpoint": "", "model": "m", "apiVersion": "", "timeoutSeconds": 60})",
         R"({"provider": "openAI", "endpoint": "", "model": "m", "apiVersion": ""})",
         R"({"provider": "openAI", "endpoint": 1, "model": "m", "apiVersion": "", "timeoutSeconds": 60})",
         R"({"provider": "openAI", "endpoint": "", "model": "m", "apiVersion": "", "timeoutSeconds": "60"})",
         R"([])"}) {
        EXPECT_THROW(ImageAPIConfiguration::fromJson(Json::parse(broken)), JsonDecodingError)
            << broken;
    }
}

} // namespace
} // namespace orlune
