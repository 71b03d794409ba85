/*
 * Feeds hand-built provider answers to ImageAPIResponse and checks that each ends as one image or
 * as a fixed error text for the user. The DecodeImage tests go through decoded(), which flattens
 * both outcomes into one string, so a table row needs little more than a body and a status. Bytes
 * from png() and jpeg() reach it wrapped in JSON by dataAnswer() or imagenAnswer(), whose shapes
 * belong to different providers. The ProviderDetail and EchoesPrompt tests call the text-cleaning
 * functions directly, since what they check is hard to see through a whole answer.
 */
#include "Cleanup/Images/ImageAPIError.hpp"
#include "Cleanup/Images/ImageAPIResponse.hpp"
#include "Core/Base/Base64.hpp"
#include "tests/Cleanup/Images/ImageFixtures.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>

namespace orlune {
namespace {

using I = ImageProvider;
using testsupport::ImageBytes;
using testsupport::jpeg;
using testsupport::png;

// Seventeen characters long. NoPartOfTheKeySurvivesTheCut places the key by offset and searches
// for its "sk-" prefix, so a change here must keep both in step.
constexpr const char* kKey = "sk-image-key-1234";
// The ProviderDetail tests quote "quarterly review with four boxes and" from this text as a run of
// exactly six words, so rewording it changes what they prove.
constexpr const char* kPrompt = "A flowchart of the quarterly review with four boxes and arrows";

std::vector<std::uint8_t> bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

// "png WxH" / "jpeg WxH" for an image, else the error's text.
std::string decoded(const std::string& body, int status = 200, I provider = I::openAI,
                    const std::string& key = kKey) {
    // A decoded image gives its MIME type and byte count, such as "image/png 69 bytes" for png(64,
    // 48): 57 bytes of PNG structure plus the 12 default bytes of image data. Only ImageAPIError
    // is turned into text; another exception escapes and fails the test.
    try {
        const GeneratedImage image =
            ImageAPIResponse::decodeImage(bytes(body), status, provider, key, kPrompt);
        return image.mimeType + " " + std::to_string(image.data.size()) + " bytes";
    } catch (const ImageAPIError& e) {
        return e.what();
    }
}

// Written out by hand: base64 needs no escaping, and the largest fixtures are 16 MB.
std::string dataAnswer(const ImageBytes& image, std::optional<std::string> mimeType = {}) {
    // Without a mimeType the field is left out altogether, so the type a test expects can only
    // come from the image bytes.
    std::string item = R"({"b64_json": ")" + base64Encoded(image) + "\"";
    if (mimeType) {
        item += R"(, "mimeType": ")" + *mimeType + "\"";
    }
    return R"({"created": 1, "data": [)" + item + "}]}";
}

std::string imagenAnswer(const ImageBytes& image) {
    // The extra pair of braces makes "predictions" a list holding one object; with one pair fewer
    // nlohmann::json would build a plain object instead.
    return nlohmann::json{
        {"predictions",
         {{{"bytesBase64Encoded", base64Encoded(image)}, {"mimeType", "image/png"}}}}}
        .dump();
}

std::string sized(const std::string& type, const ImageBytes& image) {
    return type + " " + std::to_string(image.size()) + " bytes";
}

const std::string kBad =
    "The image provider did not return a usable PNG or JPEG. Nothing was changed.";
const std::string kTooLarge = "The image exceeds the 12 MB safety limit. Try a simpler diagram.";
const std::string kFiltered =
    "The image provider blocked this request for safety. Try different text.";

TEST(DecodeImage, AcceptsOneVettedPNGOrJPEG) {
    const ImageBytes small = png(64, 48);
    EXPECT_EQ(decoded(dataAnswer(small)), sized("image/png", small));
    EXPECT_EQ(decoded(dataAnswer(small, "image/png"), 200, I::azureOpenAI),
              sized("image/png", small));
    const ImageBytes photo = jpeg(800, 600);
    EXPECT_EQ(decoded(dataAnswer(photo)), sized("image/jpeg", photo));
    EXPECT_EQ(decoded(imagenAnswer(small), 200, I::googleImagen), sized("image/png", small));
    // Both sizes sit exactly on the accepted pixel count: 4096 x 4096 and 8192 x 2048 are each
    // 16,777,216 pixels. The refusals just beyond are in the next test.
    EXPECT_EQ(decoded(dataAnswer(png(4096, 4096))), sized("image/png", png(4096, 4096)));
    EXPECT_EQ(decoded(dataAnswer(png(8192, 2048))), sized("image/png", png(8192, 2048)));
}

TEST(DecodeImage, RefusesWhatIsNotOneUsableImage) {
    struct Row {
        const char* label;
        std::string body;
        I provider;
    };
    const std::string gif = base64Encoded(bytes("GIF89a\x01\x00\x01\x00"));
    const std::string pngText = base64Encoded(png(8, 8));
    const ImageBytes small = png(8, 8);
    // Drops the four checksum bytes of the closing IEND chunk, so the header and image data are
    // intact and only the end is damaged.
    const ImageBytes truncated(small.begin(), small.end() - 4);
    // Each row breaks one rule and must give the same text. A usable second item does not make up
    // for a first one without an image, and a data answer is unusable for googleImagen, which
    // looks for predictions. The line break is written as a JSON escape, so the body still parses
    // and the newline reaches the base64 text. 4097 x 4096 is 16,781,312 pixels, one column above
    // the accepted 16,777,216. A declared type must match the bytes, letter case included.
    const std::vector<Row> rows{
        {"emptyData", R"({"data": []})", I::openAI},
        {"noData", R"({"created": 1})", I::openAI},
        {"notJSON", "<html></html>", I::openAI},
        {"dataNotAList", R"({"data": {"b64_json": "x"}})", I::openAI},
        {"firstItemWithoutImage",
         R"({"data": [{"url": "https://x"}, {"b64_json": ")" + pngText + R"("}]})", I::openAI},
        {"emptyBase64", R"({"data": [{"b64_json": ""}]})", I::openAI},
        {"imagenReadsPredictions", dataAnswer(png(8, 8)), I::googleImagen},
        {"gif", R"({"data": [{"b64_json": ")" + gif + R"("}]})", I::openAI},
        {"base64WithLineBreaks",
         R"({"data": [{"b64_json": ")" + pngText.substr(0, 8) + "\\n" + pngText.substr(8) +
             R"("}]})",
         I::openAI},
        {"base64Unpadded", R"({"data": [{"b64_json": "iVBORw0KGgo"}]})", I::openAI},
        {"pngDeclaredAsJpeg", dataAnswer(png(8, 8), "image/jpeg"), I::openAI},
        {"mimeTypeCase", dataAnswer(png(8, 8), "image/PNG"), I::openAI},
        {"tooWide", dataAnswer(png(9000, 100)), I::openAI},
        {"tooManyPixels", dataAnswer(png(4097, 4096)), I::openAI},
        {"zeroHeight", dataAnswer(png(10, 0)), I::openAI},
        {"truncatedPng", dataAnswer(truncated), I::openAI},
        {"animatedPng", dataAnswer(png(8, 8, 12, 2)), I::openAI},
        {"twoJpegs", dataAnswer(testsupport::joined(jpeg(8, 8), jpeg(8, 8))), I::openAI},
        {"jpegWithoutEnd", dataAnswer(jpeg(8, 8, true, false)), I::openAI},
        {"itemFieldOfWrongKind", R"({"data": [{"b64_json": 5}]})", I::openAI},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(decoded(row.body, 200, row.provider), kBad) << row.label;
    }
}

TEST(DecodeImage, SizeCapsComeBeforeEachCostlyStep) {
    // An oversized body is refused whatever its status.
    const std::string huge(ImageAPIResponse::maximumBodyBytes + 1, ' ');
    // Status 500 has its own text, so getting the size text here shows that the length is checked
    // before the status.
    EXPECT_EQ(decoded(huge, 500), kTooLarge);
    // The base64 text, before decoding.
    const std::string longText(ImageAPIResponse::maximumBase64Bytes + 4, 'A');
    // The letter A is valid base64 and would decode to zero bytes, which are no image and would
    // give kBad; kTooLarge therefore shows that the text was refused by length.
    EXPECT_EQ(decoded(R"({"data": [{"b64_json": ")" + longText + R"("}]})"), kTooLarge);
    // The largest image passes; one byte more is refused (its base64 text is over its cap too).
    const ImageBytes big = png(4096, 4096, ImageAPIResponse::maximumImageBytes + 1 - 57);
    ASSERT_EQ(big.size(), ImageAPIResponse::maximumImageBytes + 1);
    EXPECT_EQ(decoded(dataAnswer(big)), kTooLarge);
    const ImageBytes largest = png(4096, 4096, ImageAPIResponse::maximumImageBytes - 57);
    EXPECT_EQ(decoded(dataAnswer(largest)), sized("image/png", largest));
}

TEST(DecodeImage, ContentFilterAnswersWhateverTheStatus) {
    // The filter is recognised from a top-level code, a nested innererror code, a blockReason or
    // the reason on a prediction, and codes match in any letter case. Statuses 200 and 500 appear
    // beside 400 because the filter text must win over both the missing image and the ordinary
    // status text.
    const std::vector<std::pair<int, std::string>> rows{
        {400, R"({"error": {"code": "content_policy_violation", "message": "Blocked."}})"},
        {400, R"({"error": {"code": "Content_Filter"}})"},
        {400,
         R"({"error": {"code": "BadRequest", "innererror": {"code": "ResponsibleAIPolicyViolation"}}})"},
        {200, R"({"promptFeedback": {"blockReason": "OTHER"}, "predictions": []})"},
        {200, R"({"predictions": [{"raiFilteredReason": "Unsafe"}]})"},
        {500, R"({"error": {"code": "SAFETY"}})"},
    };
    for (const auto& [status, body] : rows) {
        EXPECT_EQ(decoded(body, status, I::googleImagen), kFiltered) << body;
    }
    // Elements of "data" are not examined; a numeric code is its decimal text.
    EXPECT_EQ(decoded(R"({"data": [{"raiFilteredReason": "x"}]})"), kBad);
    // The code reads as "400", which names no filter, so the ordinary text for the status is used.
    EXPECT_EQ(decoded(R"({"error": {"code": 400}})", 400),
              "The image provider rejected the request. (HTTP 400)");
}

TEST(DecodeImage, HTTPStatusTexts) {
    struct Row {
        int status;
        std::string body;
        std::string text;
    };
    // A text is built as the sentence for the status, then the provider's message if one is found,
    // then the status number. The message comes from error.message or, failing that, the top-level
    // message: in the 404 row error.message is a number, so "top level" is used. A plain string
    // error or an HTML body adds no message.
    const std::vector<Row> rows{
        {400, R"({"error": "plain string"})",
         "The image provider rejected the request. (HTTP 400)"},
        {429, R"({"error": {"message": "Slow down"}})",
         "The image provider is busy or your quota is exhausted. Check your quota, then try "
         "again. Provider said: Slow down (HTTP 429)"},
        {500, "<html><body>Internal error</body></html>",
         "The image provider had a problem. Try again shortly. (HTTP 500)"},
        {302, "",
         "The image endpoint redirected the request. Enter its final address in "
         "Settings. (HTTP 302)"},
        {401, R"({"message": "Bad token"})",
         "The image provider refused access. Check your API key and model permissions in "
         "Settings. Provider said: Bad token (HTTP 401)"},
        {504, "", "Image generation took too long. Try again. (HTTP 504)"},
        {404, R"({"error": {"message": 12, "code": "NotFound"}, "message": "top level"})",
         "The image provider rejected the request. Provider said: top level (HTTP 404)"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(decoded(row.body, row.status), row.text) << row.status;
    }
}

TEST(ProviderDetail, CleansTheProvidersMessage) {
    const auto detail = [](const std::string& message, const std::string& key = kKey) {
        return ImageAPIResponse::providerDetail(message, key, kPrompt);
    };
    EXPECT_EQ(detail("  Quota\n\n exceeded\tfor   today "), "Quota exceeded for today");
    EXPECT_EQ(detail(std::string("Invalid key ") + kKey + " given"), "Invalid key ••• given");
    // Short keys are masked too.
    EXPECT_EQ(detail("Key abc is wrong, abc!", "abc"), "Key ••• is wrong, •••!");
    const std::string longMessage(300, 'x');
    // The limit is 240 characters with the ellipsis included, so 300 letters become 239 and "…",
    // while exactly 240 pass unchanged.
    EXPECT_EQ(detail(longMessage), std::string(239, 'x') + "…");
    EXPECT_EQ(detail(std::string(240, 'y')), std::string(240, 'y'));
    EXPECT_EQ(detail("   "), std::nullopt);
    EXPECT_EQ(ImageAPIResponse::providerDetail(std::nullopt, kKey, kPrompt), std::nullopt);
    // A message that repeats six consecutive words of the prompt is dropped.
    EXPECT_EQ(detail("Rejected: quarterly review with four boxes and (policy)"), std::nullopt);
    // Only five consecutive words of the prompt, one below the limit, so the message is kept.
    EXPECT_EQ(detail("Rejected: quarterly review with four boxes"),
              "Rejected: quarterly review with four boxes");
}

TEST(ProviderDetail, NoPartOfTheKeySurvivesTheCut) {
    // After collapsing, the cut at 2000 characters would otherwise leave the key's first half.
    const std::string message = std::string(1990, ' ') + "key " + kKey + " end";
    // The key starts at offset 1994, so a cut of the raw message at 2000 would keep only "sk-ima",
    // a fragment that a search for the whole key cannot mask.
    const auto text = ImageAPIResponse::providerDetail(message, kKey, kPrompt);
    // Stops the test before the dereference below if the message was dropped.
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text->find("sk-"), std::string::npos) << *text;
}

TEST(EchoesPrompt, WordWindows) {
    // A prompt shorter than six words is searched for as a whole, after its own runs of spaces are
    // collapsed.
    EXPECT_TRUE(ImageAPIResponse::echoesPrompt("about: two boxes", "two  boxes"));
    // The message is not collapsed here, so its double space prevents a match; providerDetail
    // collapses a message's spacing itself.
    EXPECT_FALSE(ImageAPIResponse::echoesPrompt("about: two  boxes", "two boxes"));
    // A blank prompt matches nothing, although an empty string can be found in any text.
    EXPECT_FALSE(ImageAPIResponse::echoesPrompt("anything", " \n "));
    // The window slides: the shared run "a b c d e f" starts at the second word of both texts.
    // With "f" missing, the next line has a run of only five.
    EXPECT_TRUE(ImageAPIResponse::echoesPrompt("x a b c d e f y", "z a b c d e f g"));
    EXPECT_FALSE(ImageAPIResponse::echoesPrompt("x a b c d e y", "z a b c d e f g"));
    // Words are compared with letter case, unlike the filter codes above.
    EXPECT_FALSE(ImageAPIResponse::echoesPrompt("A B C D E F", "a b c d e f"));
}

} // namespace
} // namespace orlune
