/*
 * Fixes the JSON exchanged with the chat completion providers: how answer bodies become text or an
 * exact failure message, how large the token budget is, and which request shapes are built in
 * which order. Most answer cases are table rows whose body goes through one reader, with
 * outcomeOf() turning a returned text or a thrown PolishingAPIError into a single string to
 * compare. The structured cases add a second layer, a JSON payload inside the provider's own
 * answer format. Request bodies are compared as parsed JSON, so key order has no influence.
 */
#include "Cleanup/ChatCompletions/AnthropicRequest.hpp"
#include "Cleanup/ChatCompletions/AnthropicResponse.hpp"
#include "Cleanup/ChatCompletions/AzureChatCompletionResponse.hpp"
#include "Cleanup/ChatCompletions/AzureOpenAIGeneratorError.hpp"
#include "Cleanup/ChatCompletions/AzureRequestVariant.hpp"
#include "Cleanup/ChatCompletions/ChatCompletionRules.hpp"
#include "Cleanup/ChatCompletions/CleanedPayload.hpp"
#include "Cleanup/ChatCompletions/OpenAIRequestVariant.hpp"
#include "Cleanup/ChatCompletions/OpenAIResponse.hpp"
#include "Cleanup/ChatCompletions/PolishingAPIError.hpp"
#include "Cleanup/ChatCompletions/PolishingAPIRequest.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace orlune {
namespace {

// The iterators cannot convert to a byte, so the braces select the range constructor and copy the
// characters unchanged.
std::vector<std::uint8_t> bytes(std::string_view s) {
    return {s.begin(), s.end()};
}

// The text of a successful read, or "error: " and the invalid-response text.
template <class Read>
std::string outcomeOf(Read read) {
    // Only PolishingAPIError is turned into text. Another exception type leaves this function and
    // fails the test.
    try {
        return read();
    } catch (const PolishingAPIError& e) {
        // A non-fatal check, so a wrong kind is reported and the message is still returned for
        // comparison.
        EXPECT_EQ(e.kind(), PolishingAPIError::Kind::invalidResponse);
        return "error: " + e.message();
    }
}

// An OpenAI-compatible answer whose first choice has `message` and, when given, a finish reason.
std::string choice(const std::string& message, const std::string& finish = "") {
    // Both arguments are pasted in as raw JSON, so a finish reason needs its own quotes:
    // "\"stop\"" gives a string and "null" gives a JSON null. An empty argument leaves the key
    // out, which is a different case from null.
    return R"({"choices": [{)" + (finish.empty() ? "" : R"("finish_reason": )" + finish + ", ") +
           R"("message": )" + message + "}]}";
}

// A row for either reader. The expected string is the trimmed text, or "error: " followed by the
// full message.
struct AnswerCase {
    const char* label;
    std::string body;
    std::string expected;
};

// GoogleTest prints a failing row through this operator. Without it the row would appear as a dump
// of its bytes.
std::ostream& operator<<(std::ostream& os, const AnswerCase& c) {
    return os << c.label;
}

// Has no state and only binds the row type to a suite. Each reader has its own fixture, so the
// tables cannot mix although they share AnswerCase.
class OpenAIAnswer : public testing::TestWithParam<AnswerCase> {};

// The body is read inside the lambda so that a throw happens within outcomeOf().
TEST_P(OpenAIAnswer, GivesTheTextOrTheExactFailure) {
    EXPECT_EQ(outcomeOf([&] { return openAIResponseText(bytes(GetParam().body)); }),
              GetParam().expected);
}

// Covers valid JSON of the wrong shape as well as input that is not JSON. All choices are decoded,
// so a broken second choice fails the answer even when the first one is usable.
const std::string kMalformed = "error: The provider returned malformed response JSON.";
// Given for "length" and "content_filter" even though the choice holds text, so half a sentence is
// not passed off as a result.
const std::string kUnfinished = "error: The provider did not finish a usable text response.";
// Any usable text beside the call is dropped. An empty tool_calls array counts as no call, but an
// empty function_call object counts as one, and a refusal block ends here too.
const std::string kTool = "error: The provider tried to call a tool instead of returning text.";
// Text made up only of whitespace counts as none, because the result is trimmed first. A blank
// refusal is ignored and so also ends here.
const std::string kNoText = "error: The provider returned no text.";

// Finish reasons and block types are matched without regard to case, and a null finish reason is
// accepted like a missing one. Text blocks are joined with a newline, and a block without "text"
// adds nothing: "a", no text and "b" give "a\nb", with no blank line between. The joined text is
// trimmed, so "" and "b" give just "b". A block without a type makes the whole answer malformed.
INSTANTIATE_TEST_SUITE_P(
    Table, OpenAIAnswer,
    testing::Values(
        AnswerCase{"plainText", choice(R"({"content": "  Hello.\n"})", R"("stop")"), "Hello."},
        AnswerCase{"noChoices", R"({"choices": []})", "error: The provider returned no choices."},
        AnswerCase{"notJSON", "<html>", kMalformed},
        AnswerCase{"choiceWithoutMessage", R"({"choices": [{"finish_reason": "stop"}]})",
                   kMalformed},
        AnswerCase{"nullMessage", R"({"choices": [{"message": null}]})", kMalformed},
        AnswerCase{"laterChoiceMalformed",
                   R"({"choices": [{"message": {"content": "a"}}, {"message": 3}]})", kMalformed},
        AnswerCase{"refusalOfWrongKind", choice(R"({"content": "a", "refusal": 5})"), kMalformed},
        AnswerCase{"finishInCapitals", choice(R"({"content": "ok"})", R"("STOP")"), "ok"},
        AnswerCase{"nullFinish", choice(R"({"content": "ok"})", "null"), "ok"},
        AnswerCase{"lengthLimit", choice(R"({"content": "half a sent"})", R"("length")"),
                   kUnfinished},
        AnswerCase{"contentFilter", choice(R"({"content": "x"})", R"("content_filter")"),
                   kUnfinished},
        AnswerCase{"emptyToolCallsAreNone", choice(R"({"content": "ok", "tool_calls": []})"), "ok"},
        AnswerCase{"toolCall", choice(R"({"content": "ok", "tool_calls": [{"id": "c1"}]})"), kTool},
        AnswerCase{"emptyFunctionCall", choice(R"({"content": "ok", "function_call": {}})"), kTool},
        AnswerCase{"blocks",
                   choice(R"({"content": [{"type": "OUTPUT_TEXT", "text": "a"}, {"type": "text"},
                                          {"type": "text", "text": "b"}]})"),
                   "a\nb"},
        AnswerCase{"emptyBlockTextCounts", choice(R"({"content": [{"type": "text", "text": ""},
                                          {"type": "text", "text": "b"}]})"),
                   "b"},
        AnswerCase{"refusalBlock", choice(R"({"content": [{"type": "refusal", "text": "No."}]})"),
                   kTool},
        AnswerCase{"blockWithoutType", choice(R"({"content": [{"text": "a"}]})"), kMalformed},
        AnswerCase{"refusal", choice(R"({"content": null, "refusal": "I can't."})"),
                   "error: The provider refused the request."},
        AnswerCase{"blankRefusalIgnored", choice(R"({"content": null, "refusal": "  "})"), kNoText},
        AnswerCase{"blankContent", choice(R"({"content": " \n "})"), kNoText}));

class AnthropicAnswer : public testing::TestWithParam<AnswerCase> {};

// This reader's messages name Anthropic, whereas openAIResponseText() says "The provider", so the
// shared constants above do not fit here.
TEST_P(AnthropicAnswer, GivesTheTextOrTheExactFailure) {
    EXPECT_EQ(outcomeOf([&] { return anthropicResponseText(bytes(GetParam().body)); }),
              GetParam().expected);
}

// Thinking blocks are skipped, but a tool or refusal block fails the whole answer, even with a
// text block beside it. A missing stop reason is accepted, while "max_tokens" rejects the partial
// text. An empty content list means no text, whereas a missing one means malformed JSON.
INSTANTIATE_TEST_SUITE_P(
    Table, AnthropicAnswer,
    testing::Values(
        AnswerCase{"text",
                   R"({"content": [{"type": "text", "text": " Hi. "}], "stop_reason": "end_turn"})",
                   "Hi."},
        AnswerCase{"reasoningThenText",
                   R"({"content": [{"type": "thinking", "thinking": "hm"},
                                   {"type": "text", "text": "Done."}]})",
                   "Done."},
        AnswerCase{"tokenLimit",
                   R"({"content": [{"type": "text", "text": "Do"}], "stop_reason": "max_tokens"})",
                   "error: Anthropic did not finish a usable text response."},
        AnswerCase{"toolUse", R"({"content": [{"type": "tool_use", "id": "t"}]})",
                   "error: Anthropic returned a non-text response."},
        AnswerCase{
            "serverToolBlock",
            R"({"content": [{"type": "text", "text": "a"}, {"type": "web_search_tool_result"}]})",
            "error: Anthropic returned a non-text response."},
        AnswerCase{"refusal", R"({"content": [{"type": "refusal"}]})",
                   "error: Anthropic returned a non-text response."},
        AnswerCase{"noText", R"({"content": []})", "error: Anthropic returned no text."},
        AnswerCase{"missingContent", R"({"stop_reason": "end_turn"})",
                   "error: Anthropic returned malformed response JSON."}));

// One model answer, written without its envelope, so that the rows show only the payload rules.
struct PayloadCase {
    const char* label;
    // Selects both the envelope built by the test and the name expected in the error messages.
    PolishingProvider provider;
    std::string answer; // the model's text, wrapped into the provider's answer format
    std::string expected;
};

std::ostream& operator<<(std::ostream& os, const PayloadCase& c) {
    return os << c.label;
}

class StructuredAnswer : public testing::TestWithParam<PayloadCase> {};

// Wraps the answer for the row's provider and then reads it back through both layers. Only
// Anthropic uses a top-level content list; the other providers in the table share the OpenAI
// format.
TEST_P(StructuredAnswer, UnwrapsThePayload) {
    const auto& c = GetParam();
    nlohmann::json body;
    if (c.provider == PolishingProvider::anthropic) {
        // The extra braces make "content" an array with one block. Without them it would be an
        // object.
        body = {{"content", {{{"type", "text"}, {"text", c.answer}}}}};
    } else {
        body = {{"choices", {{{"message", {{"content", c.answer}}}}}}};
    }
    // The fallback has spaces around it on purpose: it must come back untouched, while the model's
    // own text is trimmed.
    EXPECT_EQ(outcomeOf([&] {
                  return cleanedResponseText(bytes(body.dump()), c.provider, " raw fallback ");
              }),
              c.expected);
}

// A code fence is removed only when the answer starts with it; a sentence before it makes the
// answer malformed. The fence may have more than three backticks, and its tag may be in capitals.
// "changed" is required and must be a JSON boolean, so 1 is rejected. Blank text fails even when
// "changed" is false, so the fallback cannot hide an empty polish.
INSTANTIATE_TEST_SUITE_P(
    Table, StructuredAnswer,
    testing::Values(
        PayloadCase{"changed", PolishingProvider::openAI,
                    R"({"text": "  Polished.  ", "changed": true})", "Polished."},
        PayloadCase{"unchangedGivesTheFallbackAsItIs", PolishingProvider::ollama,
                    R"({"text": "whatever", "changed": false})", " raw fallback "},
        PayloadCase{"fencedWithTag", PolishingProvider::gemini,
                    "```json\n{\"text\": \"Fenced.\", \"changed\": true}\n```", "Fenced."},
        PayloadCase{"longFenceUpperTag", PolishingProvider::openAI,
                    "````JSON {\"text\": \"F.\", \"changed\": true} ````", "F."},
        PayloadCase{"fenceAfterASentence", PolishingProvider::openRouter,
                    "Here you go:\n```json\n{\"text\": \"x\", \"changed\": true}\n```",
                    "error: OpenRouter returned malformed JSON."},
        PayloadCase{"blankText", PolishingProvider::openAI, R"({"text": "  ", "changed": false})",
                    "error: OpenAI returned an empty polish."},
        PayloadCase{"emptyFence", PolishingProvider::zAI, "```json\n```",
                    "error: Z.ai returned an empty polish."},
        PayloadCase{"missingChanged", PolishingProvider::anthropic, R"({"text": "x"})",
                    "error: Anthropic returned malformed JSON."},
        PayloadCase{"changedAsNumber", PolishingProvider::qwen, R"({"text": "x", "changed": 1})",
                    "error: Qwen returned malformed JSON."},
        PayloadCase{"prose", PolishingProvider::custom, "Polished sentence.",
                    "error: Custom returned malformed JSON."},
        PayloadCase{"azureNamesAzure", PolishingProvider::azureOpenAI, "not json",
                    "error: Azure OpenAI returned malformed JSON."}));

// The finish reason is judged before the payload. The content "x" is not a payload either, so the
// wrong order would give "Azure OpenAI returned malformed JSON" instead of this message.
TEST(StructuredAnswer, FormatErrorsPassThrough) {
    EXPECT_EQ(outcomeOf([] {
                  return cleanedResponseText(bytes(choice(R"({"content": "x"})", R"("length")")),
                                             PolishingProvider::azureOpenAI, "raw");
              }),
              kUnfinished);
}

// This reader is more lenient than cleanedResponseText(): prose is accepted and loses its lead-in
// instead of being rejected as malformed JSON.
TEST(AzurePlainAnswer, ReadsPayloadOrSanitisesProse) {
    // outcomeOf() cannot be used here, because this reader throws AzureOpenAIGeneratorError and
    // not PolishingAPIError.
    const auto read = [](const std::string& content) -> std::string {
        const nlohmann::json body = {{"choices", {{{"message", {{"content", content}}}}}}};
        try {
            return azureResponseText(bytes(body.dump()), "raw text");
        } catch (const AzureOpenAIGeneratorError& e) {
            return "error: " + std::string(e.what());
        }
    };
    EXPECT_EQ(read("Here is the polished text: The meeting is at noon."),
              "The meeting is at noon.");
    // An unchanged payload gives the raw text and ignores the model's "x".
    EXPECT_EQ(read(R"({"text": "x", "changed": false})"), "raw text");
    EXPECT_EQ(read(R"({"text": " Better. ", "changed": true})"), "Better.");
    // Blank payload text is an error and does not fall back to the raw text. Empty content,
    // checked below, ends the same way.
    EXPECT_EQ(read(R"({"text": " ", "changed": true})"),
              "error: Azure OpenAI returned an invalid response.");
    EXPECT_EQ(read(""), "error: Azure OpenAI returned an invalid response.");
    // These bodies fail before there is any content to clean. The streamed body tells which of
    // them broke the expectation.
    for (const char* body :
         {R"({"choices": []})", R"({"choices": [{"message": {"content": null}}]})", "nope"}) {
        EXPECT_THROW(azureResponseText(bytes(body), "raw"), AzureOpenAIGeneratorError) << body;
    }
}

// A second argument of 0 means the budget is derived from the text: 130 tokens for an empty text
// and 328 for 300 characters. A positive argument replaces the derived value, as 1024 does here.
// Both ways are capped at 4096, so 9000 characters and an explicit 5000 give the same result.
TEST(ChatCompletionRules, TokenBudget) {
    const std::string threeHundred(300, 'a');
    EXPECT_EQ(ChatCompletionRules::completionTokenBudget(threeHundred, 1024), 1024);
    EXPECT_EQ(ChatCompletionRules::completionTokenBudget(threeHundred, 0), 328);
    EXPECT_EQ(ChatCompletionRules::completionTokenBudget(std::string(9000, 'a'), 0), 4096);
    EXPECT_EQ(ChatCompletionRules::completionTokenBudget("", 0), 130);
    EXPECT_EQ(ChatCompletionRules::completionTokenBudget("", 5000), 4096);
    // Characters, not bytes: 300 accented letters are 300 characters.
    std::string accented;
    // Each letter is an "e" followed by a combining accent: two code points and three bytes, but
    // one character to the reader. The string has 900 bytes and must still get the 328 tokens of
    // 300 plain letters.
    for (int i = 0; i < 300; ++i) {
        accented += "e\u0301";
    }
    EXPECT_EQ(ChatCompletionRules::completionTokenBudget(accented, 0), 328);
}

// A true result is what lets a generator try its next request shape, so the match is narrow:
// status 400 and exactly one of two codes, case included. A looser match would resend requests
// that failed for other reasons.
TEST(ChatCompletionRules, UnsupportedRequestRejection) {
    const auto rejected = [](int status, std::string_view body) {
        return ChatCompletionRules::isUnsupportedRequestRejection(status, bytes(body));
    };
    EXPECT_TRUE(rejected(400, R"({"error": {"code": "unsupported_value"}})"));
    EXPECT_TRUE(rejected(400, R"({"error": {"code": "unsupported_parameter", "param": "x"}})"));
    EXPECT_FALSE(rejected(422, R"({"error": {"code": "unsupported_value"}})"));
    EXPECT_FALSE(rejected(400, R"({"error": {"code": "Unsupported_value"}})"));
    // A body that is not JSON must give false and not throw, even if it contains the code as plain
    // text.
    EXPECT_FALSE(rejected(400, "unsupported_value"));
    // Valid JSON of another shape is also just false: an error that is a string, a numeric code,
    // or an array around the object.
    EXPECT_FALSE(rejected(400, R"({"error": "unsupported_value"})"));
    EXPECT_FALSE(rejected(400, R"({"error": {"code": 400}})"));
    EXPECT_FALSE(rejected(400, R"([{"error": {"code": "unsupported_value"}}])"));
}

// The order of the list is the order in which shapes are tried, so these checks also fix the
// fallback path.
TEST(OpenAIRequestVariant, ShapesPerProviderAndModel) {
    using V = OpenAIRequestVariant;
    const auto variants = [](PolishingProvider provider, const char* model) {
        return V::variants(PolishingAPIConfiguration(provider, "", model, ""));
    };
    // The capitals show that model names are matched without regard to case. The fallbacks give up
    // one thing at a time: first the effort value, then the flag.
    EXPECT_EQ(variants(PolishingProvider::openAI, "GPT-5.1"),
              (std::vector<V>{{true, "none"}, {true, std::nullopt}, {false, std::nullopt}}));
    EXPECT_EQ(variants(PolishingProvider::openAI, "gpt-5-mini").front(), (V{true, "minimal"}));
    EXPECT_EQ(variants(PolishingProvider::openAI, "gpt-5").front(), (V{true, "minimal"}));
    EXPECT_EQ(variants(PolishingProvider::openAI, "o4-mini").front(), (V{true, "low"}));
    EXPECT_EQ(variants(PolishingProvider::openAI, "o1").front(), (V{true, "low"}));
    EXPECT_EQ(variants(PolishingProvider::openAI, "gpt-4o"),
              (std::vector<V>{{false, std::nullopt}, {true, std::nullopt}}));
    // "gpt-50" and "o10" merely begin like "gpt-5" and "o1". They must get the two shapes of an
    // ordinary model, so a plain prefix test would be wrong.
    EXPECT_EQ(variants(PolishingProvider::openAI, "gpt-50").size(), 2u);
    EXPECT_EQ(variants(PolishingProvider::openAI, "o10").size(), 2u);
    // These providers get a single shape whatever the model is called, which leaves them nothing
    // to fall back to.
    for (const auto provider :
         {PolishingProvider::openRouter, PolishingProvider::ollama, PolishingProvider::gemini}) {
        EXPECT_EQ(variants(provider, "gpt-5.1"), (std::vector<V>{{false, std::nullopt}}));
    }
}

// Whole bodies are compared, so an unexpected extra key fails the test just as a missing one does.
TEST(RequestBodies, GoldenShapes) {
    const PolishingAPIRequest openAI{"gpt-5", "sys", "usr", 130, true, "minimal"};
    // Dumping and parsing again turns the result into the plain JSON type, so it can be compared
    // whatever the key order.
    EXPECT_EQ(nlohmann::json::parse(openAI.toJson().dump()), nlohmann::json::parse(R"({
        "model": "gpt-5",
        "messages": [{"role": "system", "content": "sys"}, {"role": "user", "content": "usr"}],
        "max_completion_tokens": 130,
        "reasoning_effort": "minimal"})"));
    // With the flag off the limit is sent as "max_tokens", and an absent effort leaves its key out
    // instead of sending null.
    const PolishingAPIRequest plain{"m", "s", "u", 200, false, std::nullopt};
    EXPECT_EQ(nlohmann::json::parse(plain.toJson().dump()), nlohmann::json::parse(R"({
        "model": "m",
        "messages": [{"role": "system", "content": "s"}, {"role": "user", "content": "u"}],
        "max_tokens": 200})"));
    // The system prompt is a top-level field here and not a message, and the user text is wrapped
    // in a content block.
    EXPECT_EQ(nlohmann::json::parse(AnthropicRequest::singleTurn("c", "s", "u", 9).toJson().dump()),
              nlohmann::json::parse(R"({
        "model": "c", "system": "s", "max_tokens": 9,
        "messages": [{"role": "user", "content": [{"type": "text", "text": "u"}]}]})"));
    const auto& azure = AzureRequestVariant::fallbackOrder();
    // Parses the encoded bytes of one variant. The checks below use indexes 0 to 2, so the list
    // needs at least three entries.
    const auto azureBody = [&](std::size_t i) {
        const auto body = azure[i].body("s", "u", 130);
        return nlohmann::json::parse(body.begin(), body.end());
    };
    const auto messages = nlohmann::json::parse(
        R"([{"role": "system", "content": "s"}, {"role": "user", "content": "u"}])");
    // Azure bodies contain no model name. The double braces around "type" build an object; single
    // ones would give an array of two strings.
    EXPECT_EQ(azureBody(0), (nlohmann::json{{"messages", messages},
                                            {"response_format", {{"type", "json_object"}}},
                                            {"max_completion_tokens", 130},
                                            {"reasoning_effort", "minimal"}}));
    // The first fallback drops only the reasoning effort and keeps the newer token limit key.
    EXPECT_EQ(azureBody(1), (nlohmann::json{{"messages", messages},
                                            {"response_format", {{"type", "json_object"}}},
                                            {"max_completion_tokens", 130}}));
    // The last shape changes to "max_tokens" and is the only one of the three to send a
    // temperature. JSON output is still requested.
    EXPECT_EQ(azureBody(2), (nlohmann::json{{"messages", messages},
                                            {"response_format", {{"type", "json_object"}}},
                                            {"max_tokens", 130},
                                            {"temperature", 0.2}}));
}

} // namespace
} // namespace orlune
