#include "Cleanup/Images/ImageAPIError.hpp"
#include "Cleanup/Images/ImageAPIGenerator.hpp"
#include "Cleanup/Images/ImageAPIResponse.hpp"
#include "Core/Async/Cancellation.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/ManualExecutor.hpp"
#include "Core/Async/RunBlocking.hpp"
#include "Core/Base/Base64.hpp"
#include "tests/Cleanup/Fakes/ProviderServer.hpp"
#include "tests/Cleanup/Fakes/ScriptedTransport.hpp"
#include "tests/Cleanup/Images/ImageFixtures.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace orlune {
namespace {

using I = ImageProvider;
using testsupport::LoopbackTransport;
using testsupport::ProviderServer;
using testsupport::ScriptedTransport;

const std::string kPrompt = "  A diagram of the plan \n";

std::string dataAnswer() {
    return nlohmann::json{{"data", {{{"b64_json", base64Encoded(testsupport::png(64, 64))}}}}}
        .dump();
}

std::string imagenAnswer() {
    return nlohmann::json{
        {"predictions", {{{"bytesBase64Encoded", base64Encoded(testsupport::jpeg(64, 48))}}}}}
        .dump();
}

struct GoldenCase {
    const char* label;
    ImageAPIConfiguration configuration;
    bool connectionTest;
    std::string answer;
    std::string intendedURL;
    std::pair<std::string, std::string> keyHeader;
    std::string body;
    std::string mimeType;
};

std::ostream& operator<<(std::ostream& os, const GoldenCase& c) {
    return os << c.label;
}

class GoldenImageRequest : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenImageRequest, SendsTheProvidersWireFormat) {
    const GoldenCase& c = GetParam();
    ProviderServer server({{200, c.answer}});
    auto transport = std::make_shared<LoopbackTransport>(server.url());
    ImageAPIGenerator generator(c.configuration, " img-key ", transport);
    const GeneratedImage image = runBlocking(c.connectionTest ? generator.testConnection()
                                                              : generator.generateImage(kPrompt));
    EXPECT_EQ(image.mimeType, c.mimeType);

    ASSERT_EQ(transport->intended().size(), 1u);
    EXPECT_EQ(transport->intended()[0].string(), c.intendedURL);
    const auto received = server.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "POST");
    EXPECT_EQ(received[0].header("Content-Type"), "application/json");
    EXPECT_EQ(received[0].header(c.keyHeader.first), c.keyHeader.second);
    for (const char* other : {"api-key", "Authorization", "x-goog-api-key"}) {
        if (c.keyHeader.first != other) {
            EXPECT_EQ(received[0].header(other), std::nullopt) << other;
        }
    }
    EXPECT_EQ(received[0].json(), nlohmann::json::parse(c.body)) << received[0].body;
}

ImageAPIConfiguration azure() {
    return ImageAPIConfiguration(I::azureOpenAI, "https://res.openai.azure.com", "img-deploy",
                                 "2025-04-01-preview", 120);
}
ImageAPIConfiguration openAI() {
    return ImageAPIConfiguration(I::openAI, "", "gpt-image-1", "", 120);
}
ImageAPIConfiguration imagen() {
    return ImageAPIConfiguration(I::googleImagen, "", "imagen-4.0-generate-001", "", 120);
}

const char* const kAzureURL = "https://res.openai.azure.com/openai/deployments/img-deploy/images/"
                              "generations?api-version=2025-04-01-preview";
const char* const kImagenURL = "https://generativelanguage.googleapis.com/v1beta/models/"
                               "imagen-4.0-generate-001:predict";

INSTANTIATE_TEST_SUITE_P(
    Providers, GoldenImageRequest,
    ::testing::Values(
        GoldenCase{"azure",
                   azure(),
                   false,
                   dataAnswer(),
                   kAzureURL,
                   {"api-key", "img-key"},
                   R"({"prompt": "  A diagram of the plan \n", "n": 1, "size": "1536x1024",
                       "quality": "medium", "output_format": "png"})",
                   "image/png"},
        GoldenCase{"azureConnectionTest",
                   azure(),
                   true,
                   dataAnswer(),
                   kAzureURL,
                   {"api-key", "img-key"},
                   R"({"prompt": "A small green circle on a plain white background.", "n": 1,
                       "size": "1024x1024", "quality": "low", "output_format": "png"})",
                   "image/png"},
        GoldenCase{"openAI",
                   openAI(),
                   false,
                   dataAnswer(),
                   "https://api.openai.com/v1/images/generations",
                   {"Authorization", "Bearer img-key"},
                   R"({"prompt": "  A diagram of the plan \n", "model": "gpt-image-1", "n": 1,
                       "size": "1536x1024", "quality": "medium"})",
                   "image/png"},
        GoldenCase{"openAIConnectionTest",
                   openAI(),
                   true,
                   dataAnswer(),
                   "https://api.openai.com/v1/images/generations",
                   {"Authorization", "Bearer img-key"},
                   R"({"prompt": "A small green circle on a plain white background.",
                       "model": "gpt-image-1", "n": 1, "size": "1024x1024", "quality": "low"})",
                   "image/png"},
        GoldenCase{"imagen",
                   imagen(),
                   false,
                   imagenAnswer(),
                   kImagenURL,
                   {"x-goog-api-key", "img-key"},
                   R"({"instances": [{"prompt": "  A diagram of the plan \n"}],
                       "parameters": {"sampleCount": 1, "aspectRatio": "4:3"}})",
                   "image/jpeg"},
        GoldenCase{
            "imagenConnectionTest",
            imagen(),
            true,
            imagenAnswer(),
            kImagenURL,
            {"x-goog-api-key", "img-key"},
            R"({"instances": [{"prompt": "A small green circle on a plain white background."}],
                       "parameters": {"sampleCount": 1, "aspectRatio": "1:1"}})",
            "image/jpeg"}),
    [](const ::testing::TestParamInfo<GoldenCase>& p) { return p.param.label; });

// The image's type, or the error's text, or "cancelled".
std::string outcome(const Handle<GeneratedImage>& handle) {
    if (!handle.done()) {
        return "still running";
    }
    try {
        return handle.get().mimeType;
    } catch (const Cancelled&) {
        return "cancelled";
    } catch (const ImageAPIError& e) {
        return e.what();
    }
}

struct Scripted {
    ManualExecutor executor;
    std::shared_ptr<ScriptedTransport> transport;
    Handle<GeneratedImage> handle;

    Scripted(std::vector<ScriptedTransport::Step> steps, ImageAPIConfiguration configuration,
             std::string key = "img-key", std::string prompt = "A plan")
        : transport(std::make_shared<ScriptedTransport>(std::move(steps))) {
        ImageAPIGenerator generator(std::move(configuration), key, transport);
        handle = spawn(executor, generator.generateImage(std::move(prompt)));
        executor.runUntilIdle();
    }
    ~Scripted() {
        handle.cancel();
        executor.advanceBy(Duration::seconds(1000));
    }
};

TEST(ImageAPIGenerator, ProblemsFoundBeforeSendingSendNothing) {
    const std::string keyText = "Save a valid image API key in Settings > Polish & Style.";
    const auto ok = ScriptedTransport::answer(200, dataAnswer());
    struct Row {
        ImageAPIConfiguration configuration;
        std::string key;
        std::string prompt;
        std::string text;
    };
    const std::vector<Row> rows{
        {openAI(), "img-key", " \n\t", "Enter text to turn into a diagram."},
        {openAI(), "", "A plan", keyText},
        {openAI(), "img key", "A plan", keyText},
        {openAI(), "img\nkey", "A plan", keyText},
        {ImageAPIConfiguration(I::azureOpenAI, "", "d", "v", 60), "", "A plan",
         "Enter a valid HTTPS endpoint for images."},
        {ImageAPIConfiguration(I::openAI, "", "gpt-image-1", "", 2), "k", "",
         "Use a timeout between 5 and 120 seconds."},
    };
    for (const Row& row : rows) {
        Scripted run({ok}, row.configuration, row.key, row.prompt);
        EXPECT_EQ(outcome(run.handle), row.text) << row.key << "|" << row.prompt;
        EXPECT_TRUE(run.transport->sent().empty());
    }
}

TEST(ImageAPIGenerator, TransportFailuresAreMappedWithoutRetry) {
    using Code = URLError::Code;
    const std::vector<std::pair<Code, std::string>> rows{
        {Code::timedOut, "Image generation took too long. Try again."},
        {Code::cannotFindHost, "The image provider is unreachable or rejected the request. Check "
                               "your settings and connection."},
        {Code::secureConnectionRequired,
         "The image provider is unreachable or rejected the request. Check your settings and "
         "connection."},
        {Code::dataLengthExceedsMaximum,
         "The image exceeds the 12 MB safety limit. Try a simpler diagram."},
        {Code::cancelled, "cancelled"},
    };
    for (const auto& [code, text] : rows) {
        Scripted run({ScriptedTransport::fail(code), ScriptedTransport::answer(200, dataAnswer())},
                     openAI());
        EXPECT_EQ(outcome(run.handle), text) << static_cast<int>(code);
        EXPECT_EQ(run.transport->sent().size(), 1u);
    }
    Scripted rateLimited(
        {ScriptedTransport::answer(429, ""), ScriptedTransport::answer(200, dataAnswer())},
        openAI());
    EXPECT_EQ(rateLimited.transport->sent().size(), 1u);
}

TEST(ImageAPIGenerator, CancellingTheCallerEndsCancelled) {
    Scripted run({ScriptedTransport::answer(200, dataAnswer(), Duration::seconds(30))}, openAI());
    run.executor.advanceBy(Duration::seconds(1));
    run.handle.cancel();
    run.executor.runUntilIdle();
    EXPECT_EQ(outcome(run.handle), "cancelled");
}

TEST(ImageAPIGenerator, ABodyOverTheCapIsRefusedWhileItArrives) {
    // A transport capped at the image client's body limit cuts the answer off as it arrives.
    ProviderServer server({{200, std::string(ImageAPIResponse::maximumBodyBytes + 1, ' ')}});
    PrivateHTTPTransport::Configuration capped;
    capped.maximumResponseBytes = ImageAPIResponse::maximumBodyBytes;
    ImageAPIGenerator generator(
        ImageAPIConfiguration(I::openAI, server.url("/v1"), "gpt-image-1", "", 60), "img-key",
        std::make_shared<PrivateHTTPTransport>(capped));
    try {
        (void)runBlocking(generator.generateImage("A plan"));
        ADD_FAILURE() << "an oversized answer was accepted";
    } catch (const ImageAPIError& e) {
        EXPECT_EQ(e.kind(), ImageAPIError::Kind::tooLarge);
    }
    EXPECT_EQ(server.received().size(), 1u);
}

TEST(ImageAPIGenerator, TheKeyNeverReachesTheErrorText) {
    ProviderServer server(
        {{401, R"({"error": {"message": "Incorrect API key provided: img-key-secret-1."}})"}});
    ImageAPIGenerator generator(
        ImageAPIConfiguration(I::openAI, server.url("/v1"), "gpt-image-1", "", 60),
        "img-key-secret-1", std::make_shared<PrivateHTTPTransport>());
    try {
        (void)runBlocking(generator.generateImage("A plan"));
        ADD_FAILURE() << "a refused request succeeded";
    } catch (const ImageAPIError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "The image provider refused access. Check your API key and model permissions "
                  "in Settings. Provider said: Incorrect API key provided: •••. (HTTP 401)");
    }
    // The local server received the key over plain http, which the transport allows only there.
    ASSERT_EQ(server.received().size(), 1u);
    EXPECT_EQ(server.received()[0].header("Authorization"), "Bearer img-key-secret-1");
}

} // namespace
} // namespace orlune
