/*
 * Checks the reshaping of a text by a generator, from refusing bad requests through the prompts
 * sent to the mapping of answers onto a text or a typed error. One helper runs the transformer
 * over a scripted generator in virtual time and folds the result into a plain record, which most
 * tests then compare. Requests that fail validation must not reach the generator, and an answer
 * that changes nothing counts as an error. The last tests cover the wrapper that asks an online
 * provider for JSON, alone and beneath the transformer.
 */
#include "Cleanup/Transforms/OnlineTransformGenerator.hpp"
#include "Cleanup/Transforms/TextTransformer.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/ManualExecutor.hpp"
#include "Core/Transforms/TransformError.hpp"
#include "Core/Transforms/TransformPrompt.hpp"
#include "tests/Cleanup/Fakes/ScriptedGenerator.hpp"

#include <gtest/gtest.h>

namespace orlune {
namespace {

using testsupport::ScriptedGenerator;

// A finished run sets exactly one of text, error and cancelled. If none is set, the transformer
// was still running when the time was used up.
struct Reshaped {
    std::optional<std::string> text;
    std::optional<TransformError> error;
    bool cancelled = false;
    std::shared_ptr<ScriptedGenerator> generator;
};

// The default advance of 100 s lies well past the 45 s timeout, so a hanging step ends as a
// timeout unless the caller passes a shorter time.
Reshaped reshape(TextTransform transform, std::string text,
                 std::vector<ScriptedGenerator::Step> steps,
                 Duration advance = Duration::seconds(100), bool cancel = false) {
    ManualExecutor executor;
    Reshaped run;
    run.generator = std::make_shared<ScriptedGenerator>(std::move(steps));
    const TextTransformer transformer(run.generator, {"Orlune"}, TextTransformer::defaultTimeout);
    Handle<std::string> handle = spawn(executor, transformer.run(transform, std::move(text)));
    executor.runUntilIdle();
    // The cancel comes after the first run of the executor, so it reaches a request that is
    // already under way.
    if (cancel) {
        handle.cancel();
    }
    executor.advanceBy(advance);
    if (!handle.done()) {
        // Still running: end it so that no suspended task outlives the executor.
        handle.cancel();
        executor.runUntilIdle();
        return run;
    }
    // get() rethrows what the task threw. Only TransformError and Cancelled are expected; an
    // exception of another type leaves the helper and fails the test.
    try {
        run.text = handle.get();
    } catch (const TransformError& e) {
        run.error = e;
    } catch (const Cancelled&) {
        run.cancelled = true;
    }
    return run;
}

const TextTransform kBullets = TextTransform::layout(TextLayout::bullets);

struct InvalidCase {
    std::string label;
    TextTransform transform;
    std::string text;
};

class InvalidRequests : public ::testing::TestWithParam<InvalidCase> {};

// The script is empty, and the empty call record shows that the request was refused before the
// generator was asked. All four causes share one error, so blank text also gives the message about
// the instruction.
TEST_P(InvalidRequests, FailWithoutCallingTheGenerator) {
    const Reshaped run = reshape(GetParam().transform, GetParam().text, {});
    ASSERT_TRUE(run.error.has_value());
    EXPECT_EQ(*run.error, TransformError::invalidRequest());
    EXPECT_EQ(run.error->errorDescription(), "Write a short instruction first.");
    EXPECT_TRUE(run.generator->record().calls.empty());
}

// 501 characters is one over the limit, and the next test shows that 500 passes. A diagram is
// refused whatever its text, and text made only of spaces, tabs and newlines counts as blank.
INSTANTIATE_TEST_SUITE_P(
    Cases, InvalidRequests,
    ::testing::Values(
        InvalidCase{"blankInstruction", TextTransform::custom("   "), "Some text."},
        InvalidCase{"instructionOf501", TextTransform::custom(std::string(501, 'a')), "Some text."},
        InvalidCase{"diagram", TextTransform::diagram(DiagramStyle::flowchart), "Some text."},
        InvalidCase{"blankText", kBullets, " \n\t "}),
    [](const ::testing::TestParamInfo<InvalidCase>& p) { return p.param.label; });

TEST(TextTransformer, InstructionOf500CharactersIsSent) {
    const Reshaped run = reshape(TextTransform::custom(std::string(500, 'a')), "Some text.",
                                 {ScriptedGenerator::answer("Done.")});
    EXPECT_EQ(run.text, "Done.");
}

// The spaces and the newline around "milk and eggs" are gone both from the user prompt and from
// the raw fallback. The same trimmed text is thus what an answer is compared with.
TEST(TextTransformer, SendsTheTransformPromptsWithTheTrimmedText) {
    const Reshaped run =
        reshape(kBullets, "  milk and eggs\n", {ScriptedGenerator::answer("- milk\n- eggs")});
    EXPECT_EQ(run.text, "- milk\n- eggs");
    ASSERT_EQ(run.generator->record().calls.size(), 1u);
    const auto& call = run.generator->record().calls.front();
    // The expected prompt is built from the same transform and the same word list as the helper
    // gives the transformer, so this checks that both are passed on, not the wording.
    EXPECT_EQ(call.system, TransformPrompt::systemPrompt(kBullets, {"Orlune"}));
    EXPECT_EQ(call.user, "<text>\nmilk and eggs\n</text>");
    EXPECT_EQ(call.rawFallback, "milk and eggs");
}

struct AnswerCase {
    std::string label;
    ScriptedGenerator::Step step;
    std::optional<std::string> text;
    std::optional<TransformError> error;
};

class TransformAnswers : public ::testing::TestWithParam<AnswerCase> {};

// The default 100 s covers the answer due at 44 s as well as the timeout of the hanging step, so
// each case has ended when it is compared.
TEST_P(TransformAnswers, MapToTextOrError) {
    const Reshaped run = reshape(kBullets, "milk and eggs", {GetParam().step});
    EXPECT_EQ(run.text, GetParam().text);
    EXPECT_EQ(run.error, GetParam().error);
    if (run.error) {
        EXPECT_EQ(run.error->errorDescription(), GetParam().error->errorDescription());
    }
}

// An introduction such as "Here's the revised text:" is removed and the rest kept. An answer that
// equals the input, only says that nothing needs changing, or still carries the text tags gives
// noResult, so it is not passed off as a reshaped text. A generator's failure keeps its own
// message inside failed.
INSTANTIATE_TEST_SUITE_P(
    Cases, TransformAnswers,
    ::testing::Values(
        AnswerCase{"sanitised", ScriptedGenerator::answer("Here's the revised text: - milk"),
                   "- milk", std::nullopt},
        AnswerCase{"unchangedInput", ScriptedGenerator::answer("milk and eggs"), std::nullopt,
                   TransformError::noResult()},
        AnswerCase{"noChangeAcknowledgement", ScriptedGenerator::answer("No changes needed."),
                   std::nullopt, TransformError::noResult()},
        AnswerCase{"stillTagged", ScriptedGenerator::answer("<text>\n- milk\n</text>"),
                   std::nullopt, TransformError::noResult()},
        AnswerCase{"generatorFails", ScriptedGenerator::fail("The API key was rejected."),
                   std::nullopt, TransformError::failed("The API key was rejected.")},
        AnswerCase{"justInTime", ScriptedGenerator::answer("- milk", Duration::seconds(44)),
                   "- milk", std::nullopt},
        AnswerCase{"tooSlow", ScriptedGenerator::hang(), std::nullopt, TransformError::timedOut()}),
    [](const ::testing::TestParamInfo<AnswerCase>& p) { return p.param.label; });

// One millisecond before the limit there is no error yet, and at 45 s there is one. The first run
// is ended by the helper, which returns before reading the handle, so its cancellation is not
// recorded.
TEST(TextTransformer, TimesOutAtFortyFiveSeconds) {
    EXPECT_FALSE(
        reshape(kBullets, "milk", {ScriptedGenerator::hang()}, Duration::milliseconds(44'999))
            .error.has_value());
    const Reshaped run =
        reshape(kBullets, "milk", {ScriptedGenerator::hang()}, Duration::seconds(45));
    EXPECT_EQ(run.error, TransformError::timedOut());
    EXPECT_EQ(run.error->errorDescription(),
              "Reshaping took too long. Nothing was changed; try again.");
}

// The step answers its cancellation with an error of its own. The caller must still see Cancelled
// and not failed("cancelled"), or a request the user stopped would be shown as a failure.
TEST(TextTransformer, CancelledCallerGetsCancellationNotAFailure) {
    ScriptedGenerator::Step step = ScriptedGenerator::hang();
    step.errorOnCancel = "cancelled";
    const Reshaped run = reshape(kBullets, "milk", {step}, Duration{}, true);
    EXPECT_TRUE(run.cancelled);
    EXPECT_FALSE(run.error.has_value());
}

// Only the system prompt is extended, on a new line after the original. The user prompt, the raw
// fallback and the base generator's answer pass through unaltered.
TEST(OnlineTransformGenerator, AsksForJsonAndPassesTheRestThrough) {
    ManualExecutor executor;
    auto base = std::make_shared<ScriptedGenerator>(std::vector{ScriptedGenerator::answer("ok")});
    OnlineTransformGenerator generator(base);
    Handle<std::string> handle = spawn(executor, generator.generate("System.", "user", "raw"));
    executor.runUntilIdle();
    EXPECT_EQ(handle.get(), "ok");
    const auto& call = base->record().calls.at(0);
    EXPECT_EQ(call.system,
              "System.\nRespond with a JSON object only, exactly {\"text\": \"<the reshaped "
              "text>\", \"changed\": true}. Put the whole reshaped text in \"text\", with real "
              "line breaks as \\n.");
    EXPECT_EQ(call.user, "user");
    EXPECT_EQ(call.rawFallback, "raw");
}

TEST(OnlineTransformGenerator, UnchangedAnswerFromTheProviderIsNoResult) {
    // The online generator returns the raw fallback when the provider says "changed": false.
    ManualExecutor executor;
    auto base = std::make_shared<ScriptedGenerator>();
    const TextTransformer transformer(std::make_shared<OnlineTransformGenerator>(base), {},
                                      TextTransformer::defaultTimeout);
    // The spaces around "milk" are trimmed before it becomes the raw fallback, so a fallback
    // handed back as the answer equals the input and is treated as unchanged.
    Handle<std::string> handle = spawn(executor, transformer.run(kBullets, " milk "));
    executor.runUntilIdle();
    ASSERT_TRUE(handle.done());
    EXPECT_THROW(handle.get(), TransformError);
}

} // namespace
} // namespace orlune
