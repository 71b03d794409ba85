/*
 * Checks how online transcription requests are built and how their answers are read. Two tests
 * send an upload through OnlineAudioTranscriber to a fake service over loopback and compare the
 * whole multipart body with a golden text; the others call OnlineTranscriptionRequest directly and
 * look at the URL, the headers, parts of the body or the parsed answer. Refusals surface as
 * OnlineTranscriptionError, which kindOf() reduces to a Kind that can be compared. Boundaries
 * differ from request to request, so a body is compared whole only after withPlainBoundary() has
 * put a fixed one in.
 */
#include "Core/Async/RunBlocking.hpp"
#include "Core/Log/LogCapture.hpp"
#include "Core/Net/PrivateHTTPTransport.hpp"
#include "Core/Transcription/OnlineTranscriptionError.hpp"
#include "OrluneSpeech/Online/OnlineAudioTranscriber.hpp"
#include "OrluneSpeech/Online/OnlineTranscriptionRequest.hpp"
#include "tests/OrluneSpeech/Online/OnlineFixtures.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace orlune {
namespace {

using Error = OnlineTranscriptionError;
using Kind = OnlineTranscriptionError::Kind;
using Request = OnlineTranscriptionRequest;
using testsupport::FakeTranscriptionService;
using testsupport::LoopbackTransport;
using testsupport::maiConfiguration;
using testsupport::openAIConfiguration;
using testsupport::withPlainBoundary;

// Four bytes that no text encoding would keep as they are.
OnlineAudioFile tinyWav() {
    // There is no real WAV header: the tests rely on the extension and the MIME type being what
    // describes the audio. The zero byte would cut a C string short, and 0xFE and 0xFF never occur
    // in UTF-8.
    return {{0x00, 0x01, 0xFE, 0xFF}, "wav", "audio/wav"};
}

// Built from iterators, so zero bytes in the audio part do not end the text early.
std::string bodyText(const URLRequest& request) {
    return {request.httpBody.begin(), request.httpBody.end()};
}

// Another exception type is not caught and fails the test by escaping. If nothing is thrown, the
// failure is already recorded and the returned kind merely satisfies the signature.
Kind kindOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const Error& error) {
        return error.kind();
    }
    ADD_FAILURE() << "no OnlineTranscriptionError";
    return Kind::incompleteTranscription;
}

// The length is given because the text starts with a zero byte; without it the string would be
// empty.
const std::string kBinary("\x00\x01\xFE\xFF", 4);

// The whole OpenAI-compatible body, as the service received it over the wire.
TEST(OnlineTranscriptionRequest, OpenAICompatibleBodyArrivesByteForByte) {
    // In the raw string \n is two characters, which the JSON parser turns into a line break. The
    // expected result shows that white space around the transcript is trimmed.
    FakeTranscriptionService service({{200, R"({"text":"  hello there \n"})"}});
    auto transport = std::make_shared<LoopbackTransport>(service);
    const auto transcriber = OnlineAudioTranscriber::withKey(
        openAIConfiguration(service.url("/v1")), "sk-test", transport);

    const std::string text =
        runBlocking(transcriber.upload(tinyWav(), "en-US", {"Orlune", "Vesk"}));
    EXPECT_EQ(text, "hello there");

    ASSERT_EQ(service.count(), 1U);
    const auto upload = service.uploads()[0];
    EXPECT_EQ(upload.path, "/v1/audio/transcriptions");
    EXPECT_EQ(upload.authorization, "Bearer sk-test");
    EXPECT_EQ(upload.accept, "application/json");
    ASSERT_TRUE(upload.contentType.starts_with("multipart/form-data; boundary=Orlune-"));
    // The boundary has 43 characters: the 7 of "Orlune-" and 36 more that vary.
    EXPECT_EQ(upload.contentType.size(), std::string("multipart/form-data; boundary=").size() + 43);
    // "B" takes the place of the boundary. The parts come in a fixed order with the file last,
    // "en-US" is shortened to "en", the two phrases are joined by a comma and a space, and the
    // final delimiter carries two extra dashes.
    const std::string golden = "--B\r\n"
                               "Content-Disposition: form-data; name=\"model\"\r\n"
                               "\r\n"
                               "whisper-1\r\n"
                               "--B\r\n"
                               "Content-Disposition: form-data; name=\"response_format\"\r\n"
                               "\r\n"
                               "json\r\n"
                               "--B\r\n"
                               "Content-Disposition: form-data; name=\"language\"\r\n"
                               "\r\n"
                               "en\r\n"
                               "--B\r\n"
                               "Content-Disposition: form-data; name=\"prompt\"\r\n"
                               "\r\n"
                               "Orlune, Vesk\r\n"
                               "--B\r\n"
                               "Content-Disposition: form-data; name=\"file\"; "
                               "filename=\"recording.wav\"\r\n"
                               "Content-Type: audio/wav\r\n"
                               "\r\n" +
                               kBinary +
                               "\r\n"
                               "--B--\r\n";
    EXPECT_EQ(withPlainBoundary(upload.body, upload.contentType), golden);
}

// The whole Azure MAI body: a JSON definition part with "/" escaped, then the audio part.
TEST(OnlineTranscriptionRequest, AzureMAIBodyArrivesByteForByte) {
    // The service answers with a list of phrases, whose texts are joined by a space: "one" and
    // "two" give "one two".
    FakeTranscriptionService service(
        {{200, R"({"combinedPhrases":[{"text":"one"},{"text":"two"}],"duration":1})"}});
    auto transport = std::make_shared<LoopbackTransport>(service);
    const auto transcriber =
        OnlineAudioTranscriber::withKey(maiConfiguration(), "mai-key", transport);

    EXPECT_EQ(runBlocking(transcriber.upload(tinyWav(), "en-US", {"Orlune", "a/b"})), "one two");

    ASSERT_EQ(service.count(), 1U);
    const auto upload = service.uploads()[0];
    EXPECT_EQ(upload.path, "/speechtotext/transcriptions:transcribe");
    EXPECT_EQ(upload.query, "api-version=2025-10-15");
    EXPECT_EQ(upload.subscriptionKey, "mai-key");
    // The MAI key travels in the subscription key header, so no bearer token may be sent beside
    // it.
    EXPECT_EQ(upload.authorization, "");
    // Model, options and phrases share a single JSON part, unlike the separate fields of the other
    // provider. The "en-US" given to upload() does not appear in the body.
    const std::string golden =
        "--B\r\n"
        "Content-Disposition: form-data; name=\"definition\"\r\n"
        "\r\n"
        R"({"enhancedMode":{"enabled":true,"model":"MAI-Transcribe-2","modelOptions":)"
        R"({"transcribeStyle":"verbatim"}},"phraseList":{"phrases":["Orlune","a\/b"]}})"
        "\r\n"
        "--B\r\n"
        "Content-Disposition: form-data; name=\"audio\"; filename=\"recording.wav\"\r\n"
        "Content-Type: audio/wav\r\n"
        "\r\n" +
        kBinary +
        "\r\n"
        "--B--\r\n";
    EXPECT_EQ(withPlainBoundary(upload.body, upload.contentType), golden);
}

TEST(OnlineTranscriptionRequest, HeadersTimeoutAndBoundaries) {
    const auto configuration = openAIConfiguration("https://api.example.com/v1");
    const URLRequest first = Request::make(configuration, "k", tinyWav(), "", {});
    const URLRequest second = Request::make(configuration, "k", tinyWav(), "", {});
    EXPECT_EQ(first.httpMethod, "POST");
    EXPECT_EQ(first.timeoutInterval, 30.0);
    // The exact count guards against extra headers, and the indexes below fix their order.
    ASSERT_EQ(first.headers.fields().size(), 3U);
    EXPECT_EQ(first.headers.fields()[0].first, "Authorization");
    EXPECT_EQ(first.headers.fields()[1].first, "Content-Type");
    EXPECT_EQ(first.headers.fields()[2], (HTTPHeaders::Field{"Accept", "application/json"}));
    const std::string type = *first.value("Content-Type");
    // Everything after the first equals sign is the boundary; it has to match the delimiters in
    // the body or the service cannot split the parts.
    const std::string boundary = type.substr(type.find('=') + 1);
    EXPECT_EQ(boundary.size(), 43U);
    EXPECT_TRUE(bodyText(first).starts_with("--" + boundary + "\r\n"));
    EXPECT_TRUE(bodyText(first).ends_with("--" + boundary + "--\r\n"));
    // Both requests have the same input, so the difference can come only from a fresh boundary.
    EXPECT_NE(*first.value("Content-Type"), *second.value("Content-Type"));
    // Without language and phrases only model, format and file are sent.
    const std::string body = bodyText(first);
    EXPECT_EQ(body.find("name=\"language\""), std::string::npos);
    EXPECT_EQ(body.find("name=\"prompt\""), std::string::npos);
}

TEST(OnlineTranscriptionRequest, EndpointsBecomeTranscriptionURLs) {
    struct Case {
        OnlineTranscriptionProvider provider;
        std::string endpoint;
        std::string url;
    };
    // A base address gets the path appended without doubling a trailing slash, while an address
    // that already ends in the full path is left as it is. For Azure MAI the API version is added
    // in both cases.
    const std::vector<Case> cases{
        {OnlineTranscriptionProvider::openAICompatible, "https://api.example.com/v1",
         "https://api.example.com/v1/audio/transcriptions"},
        {OnlineTranscriptionProvider::openAICompatible, "https://api.example.com/v1/",
         "https://api.example.com/v1/audio/transcriptions"},
        {OnlineTranscriptionProvider::openAICompatible, "https://api.example.com",
         "https://api.example.com/audio/transcriptions"},
        {OnlineTranscriptionProvider::openAICompatible,
         "http://127.0.0.1:8080/v1/audio/transcriptions",
         "http://127.0.0.1:8080/v1/audio/transcriptions"},
        {OnlineTranscriptionProvider::openAICompatible, "",
         "https://api.openai.com/v1/audio/transcriptions"},
        {OnlineTranscriptionProvider::azureMAI, "https://x.cognitiveservices.azure.com",
         "https://x.cognitiveservices.azure.com/speechtotext/"
         "transcriptions:transcribe?api-version=2025-10-15"},
        {OnlineTranscriptionProvider::azureMAI,
         "https://x.cognitiveservices.azure.com/speechtotext/transcriptions:transcribe",
         "https://x.cognitiveservices.azure.com/speechtotext/"
         "transcriptions:transcribe?api-version=2025-10-15"},
    };
    for (const Case& c : cases) {
        OnlineTranscriptionConfiguration configuration =
            c.provider == OnlineTranscriptionProvider::azureMAI ? maiConfiguration()
                                                                : openAIConfiguration(c.endpoint);
        // maiConfiguration() takes no endpoint, so the one under test is put in here.
        configuration.endpoint = c.endpoint;
        EXPECT_EQ(Request::make(configuration, "k", tinyWav(), "", {}).url.string(), c.url)
            << c.endpoint;
    }
    // A query the endpoint carried is replaced; the version is encoded as a query value.
    const URL withQuery = *URL::parse("https://x.cognitiveservices.azure.com/?a=1");
    // Without encoding, the "&" would end the version and start a second query item; the space
    // becomes %20 and the "&" becomes %26. The old a=1 is gone.
    EXPECT_EQ(Request::maiURL(withQuery, "2025 10&x")->string(),
              "https://x.cognitiveservices.azure.com/speechtotext/"
              "transcriptions:transcribe?api-version=2025%2010%26x");
}

TEST(OnlineTranscriptionRequest, LanguagePartFromTheLocale) {
    // The code is the first non-empty piece between hyphens: "zh-Hant-TW" gives "zh" and "-de"
    // gives "de". An underscore does not separate, so "en_US" stays whole, and a text made of
    // hyphens alone gives no language.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"en-US", "en"},     {"fr", "fr"},         {"en_US", "en_US"}, {"", std::nullopt},
        {"-", std::nullopt}, {"--", std::nullopt}, {"-de", "de"},      {"zh-Hant-TW", "zh"},
    };
    for (const auto& [language, expected] : cases) {
        EXPECT_EQ(Request::languageCode(language), expected) << language;
        const std::string body = bodyText(Request::make(
            openAIConfiguration("https://api.example.com/v1"), "k", tinyWav(), language, {}));
        // Without an expected code the search is for the bare part header, which must then be
        // absent. The search would also accept a longer value that begins with the code; the
        // languageCode() check above pins the exact one.
        EXPECT_EQ(body.find("name=\"language\"\r\n\r\n" + expected.value_or("")) !=
                      std::string::npos,
                  expected.has_value())
            << language;
    }
}

TEST(OnlineTranscriptionRequest, AtMostAHundredPhrasesInOrder) {
    std::vector<std::string> phrases;
    // Makes p0 to p100, one more than the limit; the first hundred end at p99.
    for (int i = 0; i < 101; ++i) {
        phrases.push_back("p" + std::to_string(i));
    }
    const std::vector<std::string> hundred(phrases.begin(), phrases.begin() + 100);
    std::string joined;
    for (const auto& p : hundred) {
        joined += (joined.empty() ? "" : ", ") + p;
    }
    // A list exactly at the limit and one just over it must give the same phrases, so the surplus
    // is cut from the end and does not fail the request.
    for (const auto& list : {hundred, phrases}) {
        const std::string openAI = bodyText(Request::make(
            openAIConfiguration("https://api.example.com/v1"), "k", tinyWav(), "", list));
        // The line break right after the joined text proves that nothing follows p99.
        EXPECT_NE(openAI.find("name=\"prompt\"\r\n\r\n" + joined + "\r\n"), std::string::npos);
        const std::string mai =
            bodyText(Request::make(maiConfiguration(), "k", tinyWav(), "", list));
        // The closing brackets after "p99" show that it is the last phrase in the list.
        EXPECT_NE(mai.find("\"p99\"]}}"), std::string::npos);
        EXPECT_EQ(mai.find("\"p100\""), std::string::npos);
    }
    const std::string none = bodyText(Request::make(maiConfiguration(), "k", tinyWav(), "", {}));
    EXPECT_EQ(none.find("phraseList"), std::string::npos);
    // The three braces close the model options, the enhanced mode and the whole definition, so no
    // empty phrase list is left behind.
    EXPECT_NE(none.find(R"({"transcribeStyle":"verbatim"}}})"), std::string::npos);
}

TEST(OnlineTranscriptionRequest, AzureMAITakesOnlyWavMp3AndFlac) {
    // The MIME type stays audio/wav throughout, so the extension alone decides. The upper-case
    // "WAV" is refused because the comparison is case-sensitive.
    for (const std::string extension : {"m4a", "mp4", "ogg", "webm", "WAV"}) {
        OnlineAudioFile audio = tinyWav();
        audio.fileExtension = extension;
        EXPECT_EQ(kindOf([&] { Request::make(maiConfiguration(), "k", audio, "", {}); }),
                  Kind::unsupportedAudio)
            << extension;
    }
    for (const std::string extension : {"wav", "mp3", "flac"}) {
        OnlineAudioFile audio = tinyWav();
        audio.fileExtension = extension;
        EXPECT_NO_THROW(Request::make(maiConfiguration(), "k", audio, "", {}));
    }
}

// A line break in a name or value would end its part's header early or forge a part; such a
// field is refused, and the log names the field, not what it holds.
TEST(OnlineTranscriptionRequest, LineBreaksInFieldsAreRefused) {
    const LogCapture log;
    // Takes the rest from a valid configuration, so the model is the one thing that can be
    // refused.
    auto withModel = [](std::string model) {
        auto configuration = openAIConfiguration("https://api.example.com/v1");
        configuration.deployment = std::move(model);
        return configuration;
    };
    struct Case {
        std::string name;
        std::function<void()> make;
    };
    OnlineAudioFile forgedType = tinyWav();
    forgedType.mimeType = "audio/wav\r\nX-Injected: 1";
    OnlineAudioFile forgedExtension = tinyWav();
    // The quote would close the file name and the line break would end the header line, letting
    // the rest pass as something new.
    forgedExtension.fileExtension = "wav\"\r\n";
    auto mai = maiConfiguration();
    mai.deployment = "MAI\nTranscribe";
    // The lambdas refer to the locals above, which must therefore be declared first and outlive
    // this list. The language value has no hyphen, so shortening it to a code does not remove its
    // line break.
    const std::vector<Case> cases{
        {"model", [&] { Request::make(withModel("whisper-1\r\n--x"), "k", tinyWav(), "", {}); }},
        {"MAI model", [&] { Request::make(mai, "k", tinyWav(), "", {}); }},
        {"language", [&] { Request::make(withModel("whisper-1"), "k", tinyWav(), "en\r\nx", {}); }},
        {"file type", [&] { Request::make(withModel("whisper-1"), "k", forgedType, "", {}); }},
        {"file name", [&] { Request::make(withModel("whisper-1"), "k", forgedExtension, "", {}); }},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kindOf(c.make), Kind::invalidConfiguration) << c.name;
    }
    // The message ends with the field's name; the refused value is not part of it.
    EXPECT_TRUE(log.contains("speech", "Online transcription refused a form field with a line "
                                       "break: model"));
}

// The vocabulary is only a hint: one term the service cannot take must not fail every online
// take, import and re-transcription. Line breaks become spaces; a term that is then blank or not
// UTF-8 is left out (it does not use up one of the hundred places), and the log counts what was
// left out without saying what it was.
TEST(OnlineTranscriptionRequest, VocabularyWithLineBreaksOrBadTextNeverFailsTheRequest) {
    const LogCapture log;
    // Three of the five can be sent: "Orlune Vesk", "two lines" and "plain". A CR LF pair becomes
    // one space and the break at the end disappears. The third is blank, and the lone 0xE9 byte in
    // the fourth is not valid UTF-8.
    std::vector<std::string> phrases{"Orlune\nVesk", "two\r\nlines\r", "   \n  ", "caf\xE9 secret",
                                     "plain"};
    // 3 usable terms and 99 more make 102, so the limit of a hundred is passed by two.
    for (int i = 0; i < 99; ++i) {
        phrases.push_back("p" + std::to_string(i));
    }
    const std::string openAI = bodyText(Request::make(
        openAIConfiguration("https://api.example.com/v1"), "k", tinyWav(), "", phrases));
    EXPECT_NE(openAI.find("name=\"prompt\"\r\n\r\nOrlune Vesk, two lines, plain, p0, "),
              std::string::npos);
    // The 3 usable terms and p0 to p96 are 3 + 97 = 100. Had the two dropped terms taken up
    // places, the list would have ended at p94.
    EXPECT_NE(openAI.find(", p96\r\n"), std::string::npos);
    EXPECT_EQ(openAI.find("p97"), std::string::npos) << "a hundred terms at most";
    const std::string mai =
        bodyText(Request::make(maiConfiguration(), "k", tinyWav(), "", phrases));
    EXPECT_NE(mai.find(R"("phrases":["Orlune Vesk","two lines","plain","p0",)"), std::string::npos)
        << mai;
    // Counts the two terms that could not be sent; p97 and p98, cut by the limit, are not
    // included.
    EXPECT_TRUE(log.contains(
        "speech", "Online transcription left out 2 vocabulary terms that cannot be sent"));
    // "secret" is part of a dropped term, so finding it in a record would mean that the log gives
    // away vocabulary.
    for (const auto& record : log.records("speech")) {
        EXPECT_EQ(record.message.find("secret"), std::string::npos) << record.message;
    }

    // Nothing left to send: no prompt at all, and still a request.
    const std::string none = bodyText(Request::make(
        openAIConfiguration("https://api.example.com/v1"), "k", tinyWav(), "", {"\r\n", "\xFF"}));
    // The first term is blank once its break is replaced, and 0xFF is not valid UTF-8, so the part
    // is omitted instead of being sent empty.
    EXPECT_EQ(none.find("name=\"prompt\""), std::string::npos);
}

TEST(OnlineTranscriptionRequest, InvalidConfigurationsAreRefused) {
    // The address parses as a URL, but its scheme is neither HTTP nor HTTPS.
    auto configuration = openAIConfiguration("ftp://example.com");
    EXPECT_EQ(kindOf([&] { Request::make(configuration, "k", tinyWav(), "", {}); }),
              Kind::invalidConfiguration);
    // A key goes over plain HTTP only to this machine or the local network: the endpoint of
    // such a service is refused before any request is made (the transport checks the peer's
    // resolved address again).
    configuration = openAIConfiguration("http://api.example.com/v1");
    EXPECT_EQ(kindOf([&] { Request::make(configuration, "k", tinyWav(), "", {}); }),
              Kind::invalidConfiguration);
    auto mai = maiConfiguration();
    // Plain HTTP to this address is accepted for an OpenAI-compatible service, as the endpoint
    // cases above show, so the refusal here comes from the provider.
    mai.endpoint = "http://127.0.0.1:8080";
    EXPECT_EQ(kindOf([&] { Request::make(mai, "k", tinyWav(), "", {}); }),
              Kind::invalidConfiguration)
        << "Azure MAI is reached over HTTPS only";
    // Goes back to a valid endpoint, which leaves the two-second timeout as the sole reason for
    // the refusal.
    configuration = openAIConfiguration("https://api.example.com/v1");
    configuration.timeoutSeconds = 2;
    EXPECT_EQ(kindOf([&] { Request::make(configuration, "k", tinyWav(), "", {}); }),
              Kind::invalidConfiguration);
}

TEST(OnlineTranscriptionRequest, StatusCodes) {
    // The cases sit on both sides of the range edges: 199 and 200, 299 and 300, 399 and 400, 599
    // and 600. Codes with a meaning of their own come before the ranges: 408 and 504 both count as
    // timeouts, although 504 lies among the server failures. Codes outside 200 to 599 are rejected
    // requests.
    const std::vector<std::pair<int, std::optional<Kind>>> cases{
        {199, Kind::rejectedRequest}, {200, std::nullopt},          {204, std::nullopt},
        {299, std::nullopt},          {300, Kind::redirectRefused}, {302, Kind::redirectRefused},
        {399, Kind::redirectRefused}, {400, Kind::rejectedRequest}, {401, Kind::authentication},
        {403, Kind::authentication},  {404, Kind::rejectedRequest}, {408, Kind::timedOut},
        {413, Kind::audioTooLarge},   {422, Kind::rejectedRequest}, {429, Kind::rateLimited},
        {500, Kind::serverFailure},   {503, Kind::serverFailure},   {504, Kind::timedOut},
        {599, Kind::serverFailure},   {600, Kind::rejectedRequest},
    };
    for (const auto& [status, expected] : cases) {
        if (expected) {
            EXPECT_EQ(kindOf([status = status] { Request::validate(status); }), *expected)
                << status;
        } else {
            EXPECT_NO_THROW(Request::validate(status)) << status;
        }
    }
}

TEST(OnlineTranscriptionRequest, TranscriptsFromAnswers) {
    using P = OnlineTranscriptionProvider;
    struct Case {
        P provider;
        std::string body;
        std::optional<std::string> text; // none: invalidResponse
    };
    // Unknown fields are ignored, and an empty text or an empty phrase list is a valid answer
    // without words. A missing field, a null or a number is an invalid response, and so is the
    // answer format of the other provider: a silent fallback to empty text would hide a broken
    // service.
    const std::vector<Case> cases{
        {P::openAICompatible, R"({"text":"  word \n"})", "word"},
        {P::openAICompatible, R"({"text":"","language":"en","extra":[1,2]})", ""},
        {P::openAICompatible, R"({"text":null})", std::nullopt},
        {P::openAICompatible, R"({"words":"x"})", std::nullopt},
        {P::openAICompatible, R"(["text"])", std::nullopt},
        {P::openAICompatible, "plain text", std::nullopt},
        {P::openAICompatible, R"({"text":7})", std::nullopt},
        {P::azureMAI, R"({"combinedPhrases":[{"text":"one"},{"text":"two"}]})", "one two"},
        {P::azureMAI, R"({"combinedPhrases":[]})", ""},
        {P::azureMAI, R"({"phrases":[]})", std::nullopt},
        {P::azureMAI, R"({"combinedPhrases":[{"words":"x"}]})", std::nullopt},
        {P::azureMAI, R"({"text":"one"})", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> body(c.body.begin(), c.body.end());
        if (c.text) {
            EXPECT_EQ(Request::transcript(body, c.provider), *c.text) << c.body;
        } else {
            EXPECT_EQ(kindOf([&] { Request::transcript(body, c.provider); }), Kind::invalidResponse)
                << c.body;
        }
    }
}

TEST(OnlineTranscriptionRequest, AnswersAreCappedAtFourMillionBytes) {
    // The padding sits in a field that the parser ignores, so the answer can grow to any size and
    // still hold the transcript "ok".
    const std::string prefix = R"({"text":"ok","pad":")";
    const std::string suffix = R"("})";
    // The prefix has 20 bytes and the suffix 2, so 4,000,000 - 22 = 3,999,978 filler characters
    // bring the answer exactly to the limit, which is still accepted.
    std::string exact =
        prefix + std::string(4'000'000 - prefix.size() - suffix.size(), 'x') + suffix;
    ASSERT_EQ(exact.size(), 4'000'000U);
    const std::vector<std::uint8_t> fits(exact.begin(), exact.end());
    EXPECT_EQ(Request::transcript(fits, OnlineTranscriptionProvider::openAICompatible), "ok");
    // One more filler character makes 4,000,001 bytes. The JSON remains well formed, so the size
    // is the one possible reason for the refusal.
    exact.insert(prefix.size(), "x");
    const std::vector<std::uint8_t> over(exact.begin(), exact.end());
    EXPECT_EQ(
        kindOf([&] { Request::transcript(over, OnlineTranscriptionProvider::openAICompatible); }),
        Kind::invalidResponse);
}

} // namespace
} // namespace orlune
