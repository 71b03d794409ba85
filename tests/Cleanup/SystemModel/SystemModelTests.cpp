/*
 * Tests two users of a system language model: SystemModelRefiner, a cleanup stage that asks for a
 * structured answer, and SystemModelGenerator, which asks for plain text. Both refuse to work when
 * the model is unavailable, and a scripted fake steers them through success, error and delay. The
 * fake's sessions share one script and one record of requests with the test. A ManualExecutor runs
 * the tasks on a clock the test moves, so a 60-second delay costs no real time.
 */
#include "Cleanup/Rewrite/PolishExecutionError.hpp"
#include "Cleanup/RewriteModels/RewriteLatencyBudget.hpp"
#include "Cleanup/SystemModel/SystemModelGenerator.hpp"
#include "Cleanup/SystemModel/SystemModelRefiner.hpp"
#include "Cleanup/SystemModel/UnavailableSystemLanguageModel.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/ManualExecutor.hpp"
#include "Core/Async/RunBlocking.hpp"
#include "Core/Async/Sleep.hpp"

#include <gtest/gtest.h>

namespace orlune {
namespace {

// A system model that is usable and answers from a script, recording what it was asked.
class FakeSystemModel final : public SystemLanguageModel {
public:
    struct Asked {
        std::string instructions;
        std::string prompt;
        GenerationOptions options;
        bool structured = false;
    };
    // What the model's sessions will do: wait for delay, then throw error if it is set, otherwise
    // return cleaned or plain, depending on the method called.
    struct Script {
        CleanedText cleaned;
        std::string plain;
        Duration delay{};
        std::optional<std::string> error;
    };

    Availability availability() const override {
        ++availabilityChecks;
        return available ? Availability::ready() : Availability::unavailable("off");
    }
    bool supportsCurrentLocale() const override {
        ++localeChecks;
        return localeSupported;
    }
    // Sessions get the shared pointers, so a test can change the script after the refiner exists
    // and read the requests after the session is gone.
    std::unique_ptr<Session> makeSession(std::string instructions) const override {
        ++sessions;
        return std::make_unique<FakeSession>(asked, script, std::move(instructions));
    }

    bool available = true;
    bool localeSupported = true;
    std::shared_ptr<Script> script = std::make_shared<Script>();
    std::shared_ptr<std::vector<Asked>> asked = std::make_shared<std::vector<Asked>>();
    // The counters are mutable because the interface methods they count are const.
    mutable int availabilityChecks = 0;
    mutable int localeChecks = 0;
    mutable int sessions = 0;

private:
    class FakeSession final : public Session {
    public:
        FakeSession(std::shared_ptr<std::vector<Asked>> asked, std::shared_ptr<Script> script,
                    std::string instructions)
            : asked_(std::move(asked))
            , script_(std::move(script))
            , instructions_(std::move(instructions)) {}
        // Not a coroutine: the request is recorded by the call itself, so it is kept even if the
        // returned task then fails or is cancelled.
        Task<std::string> respond(std::string prompt, GenerationOptions options) override {
            asked_->push_back({instructions_, prompt, options, false});
            return plain(script_);
        }
        Task<CleanedText> respondCleaned(std::string prompt, CleanedTextGuide guide,
                                         GenerationOptions options) override {
            // Checks each structured request for the refiner's own field description; a mismatch
            // is reported and the call goes on.
            EXPECT_EQ(guide.textDescription, SystemModelRefiner::textGuide);
            asked_->push_back({instructions_, prompt, options, true});
            return cleaned(script_);
        }

    private:
        // These coroutines are static and take the script by value, so each frame owns what it
        // reads and does not rely on the session outliving it.
        static Task<void> wait(std::shared_ptr<Script> script) {
            // A zero delay skips the sleep, which lets the default script finish without moving
            // the clock.
            if (script->delay > Duration{}) {
                co_await sleepFor(script->delay);
            }
            if (script->error) {
                throw std::runtime_error(*script->error);
            }
        }
        static Task<std::string> plain(std::shared_ptr<Script> script) {
            co_await wait(script);
            co_return script->plain;
        }
        static Task<CleanedText> cleaned(std::shared_ptr<Script> script) {
            co_await wait(script);
            co_return script->cleaned;
        }
        std::shared_ptr<std::vector<Asked>> asked_;
        std::shared_ptr<Script> script_;
        std::string instructions_;
    };
};

struct Fixture {
    ManualExecutor executor;
    std::shared_ptr<FakeSystemModel> model = std::make_shared<FakeSystemModel>();

    SystemModelRefiner refiner(int maxOutputTokens = 1024) {
        // The check captures its own shared pointer instead of this, so it keeps the model alive
        // without depending on the fixture.
        std::shared_ptr<FakeSystemModel> shared = model;
        return SystemModelRefiner(
            CleanupPromptBuilder(), maxOutputTokens, RewriteLatencyBudget::aiRewrite,
            [shared] { return SystemModelRefiner::systemModelAvailable(*shared); }, model);
    }
    std::string apply(SystemModelRefiner& stage, std::string text) {
        return runUntilIdle(executor, stage.apply(std::move(text), StylePreset::standard()));
    }
};

TEST(SystemModelRefiner, OnLinuxTheModelIsUnavailable) {
    ManualExecutor executor;
    auto model = std::make_shared<UnavailableSystemLanguageModel>();
    EXPECT_FALSE(SystemModelRefiner::systemModelAvailable(*model));
    SystemModelRefiner stage(
        CleanupPromptBuilder(), 1024, RewriteLatencyBudget::aiRewrite,
        [model] { return SystemModelRefiner::systemModelAvailable(*model); }, model);
    EXPECT_EQ(stage.name(), "llm");
    EXPECT_EQ(stage.polishEngine(), PolishEngine::appleIntelligence);
    try {
        runUntilIdle(executor, stage.apply("hello there", StylePreset::standard()));
        FAIL() << "expected PolishExecutionError";
    } catch (const PolishExecutionError& error) {
        EXPECT_EQ(error,
                  PolishExecutionError::unavailable("The system language model is not available."));
    }
    // Blank input never consults the model or its availability.
    EXPECT_EQ(runUntilIdle(executor, stage.apply(" \n ", StylePreset::standard())), " \n ");
}

TEST(SystemModelRefiner, LocaleIsAskedOnlyWhenAvailable) {
    FakeSystemModel model;
    model.available = false;
    EXPECT_FALSE(SystemModelRefiner::systemModelAvailable(model));
    // The count shows the order: an unavailable model is turned down before its locale is asked
    // for.
    EXPECT_EQ(model.localeChecks, 0);
    model.available = true;
    model.localeSupported = false;
    EXPECT_FALSE(SystemModelRefiner::systemModelAvailable(model));
    model.localeSupported = true;
    EXPECT_TRUE(SystemModelRefiner::systemModelAvailable(model));
}

struct AnswerCase {
    std::string label;
    std::string input;
    SystemLanguageModel::CleanedText answer;
    std::string expected;
};

class SystemModelAnswers : public ::testing::TestWithParam<AnswerCase> {};

// With the changed flag off, the answer's text is ignored and the input comes back with its outer
// whitespace; with it on, "  Fixed.  " comes back trimmed.
TEST_P(SystemModelAnswers, MapsTheStructuredAnswer) {
    Fixture f;
    f.model->script->cleaned = GetParam().answer;
    SystemModelRefiner stage = f.refiner();
    EXPECT_EQ(f.apply(stage, GetParam().input), GetParam().expected);
    ASSERT_EQ(f.model->asked->size(), 1u);
    const FakeSystemModel::Asked& asked = f.model->asked->front();
    EXPECT_TRUE(asked.structured);
    EXPECT_EQ(asked.instructions, CleanupPromptBuilder().instructions(StylePreset::standard()));
    EXPECT_EQ(asked.prompt, CleanupPromptBuilder::prompt(GetParam().input));
    EXPECT_EQ(asked.options.temperature, 0.2);
}

// The labels become part of the test names, so they must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, SystemModelAnswers,
    ::testing::Values(AnswerCase{"notChangedKeepsUntrimmedInput",
                                 " teh cat \n",
                                 {"The cat.", false},
                                 " teh cat \n"},
                      AnswerCase{"changedIsTrimmed", "teh cat", {"  Fixed.  ", true}, "Fixed."}),
    [](const ::testing::TestParamInfo<AnswerCase>& p) { return p.param.label; });

// An answer flagged as changed but blank after trimming must be an error, or the user's text would
// be replaced by nothing.
TEST(SystemModelRefiner, ChangedButEmptyAnswerFailsWithTheEmptyTextMessage) {
    Fixture f;
    f.model->script->cleaned = {"  ", true};
    SystemModelRefiner stage = f.refiner();
    try {
        f.apply(stage, "teh cat");
        FAIL() << "expected PolishExecutionError";
    } catch (const PolishExecutionError& error) {
        EXPECT_EQ(error.kind(), PolishExecutionError::Kind::failed);
        EXPECT_STREQ(error.what(), "The on-device polish returned empty text.");
    }
}

TEST(SystemModelRefiner, ModelErrorBecomesFailedWithItsDescription) {
    Fixture f;
    f.model->script->error = "Guardrail violation.";
    SystemModelRefiner stage = f.refiner();
    // The inner catch compares the error and throws it on, so EXPECT_THROW still fails the test if
    // nothing is thrown or the type is wrong.
    EXPECT_THROW(
        {
            try {
                f.apply(stage, "teh cat");
            } catch (const PolishExecutionError& error) {
                EXPECT_EQ(error, PolishExecutionError::failed("Guardrail violation."));
                throw;
            }
        },
        PolishExecutionError);
}

TEST(SystemModelRefiner, SlowModelTimesOutAfterThreeSeconds) {
    Fixture f;
    f.model->script->delay = Duration::seconds(60);
    SystemModelRefiner stage = f.refiner();
    Handle<std::string> handle = spawn(f.executor, stage.apply("teh cat", StylePreset::standard()));
    // One millisecond short of the three-second limit the task must still be waiting; at exactly
    // 3,000 ms it must be done, long before the 60-second answer.
    f.executor.advanceBy(Duration::milliseconds(2'999));
    EXPECT_FALSE(handle.done());
    f.executor.advanceBy(Duration::milliseconds(1));
    ASSERT_TRUE(handle.done());
    try {
        handle.get();
        FAIL() << "expected a time-out";
    } catch (const PolishExecutionError& error) {
        EXPECT_EQ(error, PolishExecutionError::timedOut());
    }
}

TEST(SystemModelRefiner, CancelledCallerGetsCancellation) {
    Fixture f;
    f.model->script->delay = Duration::seconds(60);
    SystemModelRefiner stage = f.refiner();
    Handle<std::string> handle = spawn(f.executor, stage.apply("teh cat", StylePreset::standard()));
    // Lets the task start and settle into its wait, so the cancel reaches work in progress. The
    // caller must then see Cancelled and not a PolishExecutionError.
    f.executor.runUntilIdle();
    handle.cancel();
    f.executor.runUntilIdle();
    ASSERT_TRUE(handle.done());
    EXPECT_THROW(handle.get(), Cancelled);
}

struct BudgetCase {
    std::size_t characters;
    int maxOutputTokens;
    int expected;
};

class SystemModelBudget : public ::testing::TestWithParam<BudgetCase> {};

TEST_P(SystemModelBudget, SizesTheResponseLimitFromTheTrimmedText) {
    Fixture f;
    f.model->script->cleaned = {"x", false};
    SystemModelRefiner stage = f.refiner(GetParam().maxOutputTokens);
    // The three padding characters are there to be trimmed: by the arithmetic of the table below,
    // counting them would give 1,026 instead of 1,024 for 1,346 letters.
    f.apply(stage, "  " + std::string(GetParam().characters, 'a') + "\n");
    ASSERT_EQ(f.model->asked->size(), 1u);
    EXPECT_EQ(f.model->asked->front().options.maximumResponseTokens, GetParam().expected);
}

// The results fit 2 * (characters / 3) + 128 in whole numbers, raised to maxOutputTokens and
// capped at 4,096. Three letters give 130, which beats 100 but not 1,024; 1,350 give 1,028; 9,000
// would give 6,128 and are cut to 4,096.
INSTANTIATE_TEST_SUITE_P(Cases, SystemModelBudget,
                         ::testing::Values(BudgetCase{3, 1024, 1024}, BudgetCase{3, 100, 130},
                                           BudgetCase{1346, 1024, 1024},
                                           BudgetCase{1350, 1024, 1028},
                                           BudgetCase{9000, 1024, 4096}));

TEST(SystemModelGenerator, UnavailableModelFailsBeforeOpeningASession) {
    ManualExecutor executor;
    auto model = std::make_shared<FakeSystemModel>();
    model->localeSupported = false;
    SystemModelGenerator generator(model);
    EXPECT_THROW(runUntilIdle(executor, generator.generate("s", "u", "raw")), PolishExecutionError);
    // available is left true, so the unsupported locale alone must stop the call before a session
    // is made.
    EXPECT_EQ(model->sessions, 0);
    SystemModelGenerator linux(std::make_shared<UnavailableSystemLanguageModel>());
    EXPECT_THROW(runUntilIdle(executor, linux.generate("s", "u", "raw")), PolishExecutionError);
}

TEST(SystemModelGenerator, AnswersInPlainTextWithItsOptions) {
    ManualExecutor executor;
    auto model = std::make_shared<FakeSystemModel>();
    model->script->plain = "Reshaped.";
    SystemModelGenerator generator(model);
    // The third argument sizes the response limit: 3,000 characters give 2 * 1,000 + 128 = 2,128
    // tokens, though the prompt itself is three letters. The temperature is 0.5 here against the
    // refiner's 0.2.
    EXPECT_EQ(runUntilIdle(executor, generator.generate("sys", "usr", std::string(3000, 'a'))),
              "Reshaped.");
    ASSERT_EQ(model->asked->size(), 1u);
    const FakeSystemModel::Asked& asked = model->asked->front();
    EXPECT_FALSE(asked.structured);
    EXPECT_EQ(asked.instructions, "sys");
    EXPECT_EQ(asked.prompt, "usr");
    EXPECT_EQ(asked.options, (SystemLanguageModel::GenerationOptions{0.5, 2128}));
}

// The same arithmetic with a floor of 2,048: 1,000 characters come to 794 and 2 to 128, so both
// are raised, while 9,000 stop at 4,096.
TEST(SystemModelGenerator, ResponseTokenLimit) {
    EXPECT_EQ(SystemModelGenerator::responseTokenLimit(3000), 2128);
    EXPECT_EQ(SystemModelGenerator::responseTokenLimit(1000), 2048);
    EXPECT_EQ(SystemModelGenerator::responseTokenLimit(9000), 4096);
    EXPECT_EQ(SystemModelGenerator::responseTokenLimit(2), 2048);
}

} // namespace
} // namespace orlune
