// The re-transcribe sheet's model over held fakes in virtual time.

#include "Core/Async/Cancellation.hpp"
#include "Core/Async/ManualExecutor.hpp"
#include "Core/Async/RunBlocking.hpp"
#include "OrluneFeatures/ReTranscribe/ReTranscribeModel.hpp"
#include "tests/OrluneFeatures/Fakes/HeldFileTranscriber.hpp"
#include "tests/OrluneFeatures/Fakes/ScriptedRefiner.hpp"
#include "tests/OrluneFeatures/Reshape/ReshapeFakes.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orlune {
namespace {

using testsupport::HeldFileTranscriber;
using testsupport::ScriptedRefiner;
using Property = ReTranscribeModel::Property;

const std::filesystem::path kRecording = "/audio/0F6C2B9E-5D6A-4C43-9E0A-3F1D2C4B5A69.m4a";

Dictation savedDictation() {
    Dictation d;
    d.id = Uuid::random();
    d.rawText = "saved words";
    d.cleanedText = "Saved words.";
    d.localeIdentifier = "en-GB";
    return d;
}

class ReTranscribeModelTest : public ::testing::Test {
protected:
    void TearDown() override {
        while (transcriber->waiting() > 0) {
            transcriber->answer("late");
        }
        executor.runUntilIdle();
    }

    std::shared_ptr<ReTranscribeModel> makeModel() {
        ReTranscribeModel::Parts parts;
        parts.dictation = savedDictation();
        parts.resolveAudioURL = [this] {
            ++resolves;
            return recording;
        };
        parts.makeEngines = [this] {
            ++engineLists;
            return std::vector<ReTranscribeEngineOption>{
                ReTranscribeEngineOption::savedTranscript(),
                ReTranscribeEngineOption("Held engine", transcriber)};
        };
        parts.styles = StylePreset::builtIns();
        parts.style = StylePreset::formal();
        parts.vocabulary = {"Orlune", "Vesk"};
        parts.makeReTranscriber = [this] {
            ReTranscriber made;
            made.makeRefiner = [this] {
                auto refiner = std::make_shared<ScriptedRefiner>();
                if (refine) {
                    refiner->answer = refine;
                }
                refiners.push_back(refiner);
                return refiner;
            };
            return made;
        };
        return std::make_shared<ReTranscribeModel>(std::move(parts), executor);
    }

    ManualExecutor executor;
    std::shared_ptr<HeldFileTranscriber> transcriber = std::make_shared<HeldFileTranscriber>();
    std::optional<std::filesystem::path> recording = kRecording;
    std::function<RefinedText(const std::string&)> refine;
    std::vector<std::shared_ptr<ScriptedRefiner>> refiners;
    int resolves = 0;
    int engineLists = 0;
};

TEST_F(ReTranscribeModelTest, StartsIdleAndResolvesEnginesAndRecordingOnce) {
    recording.reset();
    const auto model = makeModel();
    EXPECT_EQ(model->engineIndex(), 0);
    EXPECT_EQ(model->style(), StylePreset::formal());
    EXPECT_FALSE(model->result());
    EXPECT_FALSE(model->isRunning());
    EXPECT_FALSE(model->errorText());
    EXPECT_EQ(engineLists, 0);
    EXPECT_EQ(resolves, 0);
    const Uuid first = model->engines().at(1).id;
    EXPECT_EQ(model->engines().at(1).id, first);
    EXPECT_EQ(model->engines().at(0).label, "Saved transcript");
    EXPECT_FALSE(model->engines().at(0).transcriber);
    EXPECT_FALSE(model->audioURL());
    EXPECT_FALSE(model->audioURL());
    model->setEngineIndex(1);
    EXPECT_FALSE(model->start());
    EXPECT_EQ(engineLists, 1);
    EXPECT_EQ(resolves, 1) << "a recording that resolved to nothing is not looked for again";
}

TEST_F(ReTranscribeModelTest, AnEngineIndexOutOfRangeStartsNothing) {
    const auto model = makeModel();
    for (const int index : {-1, 2, 7}) {
        model->setEngineIndex(index);
        EXPECT_FALSE(model->start()) << index;
        EXPECT_FALSE(model->isRunning()) << index;
        EXPECT_FALSE(model->errorText()) << index;
    }
    executor.runUntilIdle();
    EXPECT_TRUE(transcriber->calls.empty());
    EXPECT_TRUE(refiners.empty());
}

// The saved transcript needs no recording: the saved raw words are polished with the style.
TEST_F(ReTranscribeModelTest, TheSavedTranscriptIsPolishedEvenWhenTheRecordingIsGone) {
    recording.reset();
    const auto model = makeModel();
    model->setStyle(StylePreset::crisp());
    ASSERT_TRUE(model->start());
    EXPECT_TRUE(model->isRunning());
    executor.runUntilIdle();
    ASSERT_TRUE(model->result());
    EXPECT_EQ(model->result()->engineLabel, "Saved transcript");
    EXPECT_EQ(model->result()->styleName, StylePreset::crisp().name());
    EXPECT_EQ(model->result()->rawText, "saved words");
    EXPECT_EQ(model->result()->cleanedText, "SAVED WORDS");
    EXPECT_FALSE(model->isRunning());
    EXPECT_TRUE(transcriber->calls.empty());
    ASSERT_EQ(refiners.size(), 1u);
    EXPECT_EQ(refiners[0]->styles, std::vector<std::string>{StylePreset::crisp().id()});
}

TEST_F(ReTranscribeModelTest, AnEngineTranscribesTheRecordingWithTheDictationsLocale) {
    const auto model = makeModel();
    model->setEngineIndex(1);
    ASSERT_TRUE(model->start());
    executor.runUntilIdle();
    ASSERT_EQ(transcriber->calls.size(), 1u);
    EXPECT_EQ(transcriber->calls[0].file, kRecording);
    EXPECT_EQ(transcriber->calls[0].locale, "en-GB");
    EXPECT_EQ(transcriber->calls[0].vocabulary, (std::vector<std::string>{"Orlune", "Vesk"}));
    EXPECT_TRUE(model->isRunning());
    transcriber->answer("heard again");
    executor.runUntilIdle();
    ASSERT_TRUE(model->result());
    EXPECT_EQ(model->result()->engineLabel, "Held engine");
    EXPECT_EQ(model->result()->styleName, StylePreset::formal().name());
    EXPECT_EQ(model->result()->rawText, "heard again");
    EXPECT_EQ(model->result()->cleanedText, "HEARD AGAIN");
    EXPECT_FALSE(model->isRunning());
    EXPECT_EQ(model->dictation().rawText, "saved words") << "nothing of the dictation changes";
}

TEST_F(ReTranscribeModelTest, AMissingRecordingSaysSoUntilAStartSucceeds) {
    recording.reset();
    const auto model = makeModel();
    model->setEngineIndex(1);
    EXPECT_FALSE(model->start());
    EXPECT_EQ(model->errorText(), "Audio no longer available. Reload history and try again.");
    EXPECT_FALSE(model->isRunning());
    model->setEngineIndex(0);
    ASSERT_TRUE(model->start());
    EXPECT_FALSE(model->errorText());
    executor.runUntilIdle();
    EXPECT_TRUE(model->result());
}

// A polish that leaves nothing of the words failed: the words are the result.
TEST_F(ReTranscribeModelTest, ABlankRefinedTextFallsBackToTheInputText) {
    refine = [](const std::string&) { return RefinedText{" \n"}; };
    const auto model = makeModel();
    ASSERT_TRUE(model->start());
    executor.runUntilIdle();
    ASSERT_TRUE(model->result());
    EXPECT_EQ(model->result()->cleanedText, "saved words");
}

TEST_F(ReTranscribeModelTest, AStartWhileRunningIsRefusedAndKeepsTheRunningAttempt) {
    const auto model = makeModel();
    model->setEngineIndex(1);
    ASSERT_TRUE(model->start());
    executor.runUntilIdle();
    model->setEngineIndex(0);
    EXPECT_FALSE(model->start());
    executor.runUntilIdle();
    EXPECT_EQ(transcriber->calls.size(), 1u);
    transcriber->answer("first");
    executor.runUntilIdle();
    EXPECT_EQ(model->result()->rawText, "first");
}

// Failures are shown after "Couldn't re-transcribe: "; a cancellation the engine raised on its
// own only ends the run.
TEST_F(ReTranscribeModelTest, FailuresAndTheirTexts) {
    struct Case {
        std::string name;
        std::exception_ptr error;
        std::optional<std::string> shown;
    };
    const std::vector<Case> cases = {
        {"own description", std::make_exception_ptr(std::runtime_error("cannot read a.m4a")),
         "Couldn't re-transcribe: cannot read a.m4a"},
        {"no description of its own", std::make_exception_ptr(42), std::nullopt},
        {"cancellation", std::make_exception_ptr(Cancelled()), std::nullopt},
    };
    for (const Case& c : cases) {
        const auto model = makeModel();
        model->setEngineIndex(1);
        ASSERT_TRUE(model->start()) << c.name;
        executor.runUntilIdle();
        transcriber->fail(c.error);
        executor.runUntilIdle();
        EXPECT_FALSE(model->isRunning()) << c.name;
        EXPECT_FALSE(model->result()) << c.name;
        if (c.name == "cancellation") {
            EXPECT_FALSE(model->errorText()) << c.name;
        } else if (c.shown) {
            EXPECT_EQ(model->errorText(), c.shown) << c.name;
        } else {
            ASSERT_TRUE(model->errorText()) << c.name;
            EXPECT_TRUE(model->errorText()->starts_with("Couldn't re-transcribe: "))
                << *model->errorText();
            EXPECT_GT(model->errorText()->size(), std::string("Couldn't re-transcribe: ").size());
        }
    }
}

TEST_F(ReTranscribeModelTest, ARefinerErrorIsShownToo) {
    refine = [](const std::string&) -> RefinedText { throw std::runtime_error("polish failed"); };
    const auto model = makeModel();
    ASSERT_TRUE(model->start());
    executor.runUntilIdle();
    EXPECT_EQ(model->errorText(), "Couldn't re-transcribe: polish failed");
    EXPECT_FALSE(model->isRunning());
}

// A new start clears the last error at once but keeps the last result until its own arrives.
TEST_F(ReTranscribeModelTest, ANewStartClearsTheErrorAndKeepsTheLastResultMeanwhile) {
    const auto model = makeModel();
    ASSERT_TRUE(model->start());
    executor.runUntilIdle();
    const ReTranscribeResult first = *model->result();
    model->setEngineIndex(1);
    ASSERT_TRUE(model->start());
    executor.runUntilIdle();
    transcriber->fail(std::make_exception_ptr(std::runtime_error("offline")));
    executor.runUntilIdle();
    EXPECT_EQ(model->errorText(), "Couldn't re-transcribe: offline");
    EXPECT_EQ(model->result(), first);
    ASSERT_TRUE(model->start());
    EXPECT_FALSE(model->errorText());
    EXPECT_EQ(model->result(), first);
    executor.runUntilIdle();
    transcriber->answer("second");
    executor.runUntilIdle();
    EXPECT_EQ(model->result()->rawText, "second");
    EXPECT_NE(model->result()->id, first.id);
}

TEST_F(ReTranscribeModelTest, CancelStopsTheAttemptAtOnceAndKeepsWhatWasShown) {
    const auto model = makeModel();
    ASSERT_TRUE(model->start());
    executor.runUntilIdle();
    const ReTranscribeResult shown = *model->result();
    model->setEngineIndex(1);
    const std::optional<Handle<void>> task = model->start();
    ASSERT_TRUE(task);
    executor.runUntilIdle();
    model->cancel();
    EXPECT_FALSE(model->isRunning());
    executor.runUntilIdle();
    EXPECT_TRUE(task->done());
    EXPECT_EQ(model->result(), shown);
    EXPECT_FALSE(model->errorText());
    model->cancel(); // idle: nothing happens
    EXPECT_FALSE(model->isRunning());
}

// An engine that cannot be interrupted ends after the cancel, while a newer attempt runs:
// whatever it ends with (a result, an error, its own cancellation) changes nothing; only the
// newer attempt's result is shown.
TEST_F(ReTranscribeModelTest, LateEndsOfACancelledAttemptAreDropped) {
    struct Case {
        std::string name;
        std::function<void(HeldFileTranscriber&)> endLate;
    };
    const std::vector<Case> cases = {
        {"result", [](HeldFileTranscriber& t) { t.answer("late"); }},
        {"error",
         [](HeldFileTranscriber& t) {
             t.fail(std::make_exception_ptr(std::runtime_error("late failure")));
         }},
        {"cancellation",
         [](HeldFileTranscriber& t) { t.fail(std::make_exception_ptr(Cancelled())); }},
    };
    for (const Case& c : cases) {
        transcriber->ignoresCancellation = true;
        const auto model = makeModel();
        model->setEngineIndex(1);
        ASSERT_TRUE(model->start()) << c.name;
        executor.runUntilIdle();
        model->cancel();
        ASSERT_TRUE(model->start()) << c.name;
        executor.runUntilIdle();
        ASSERT_EQ(transcriber->waiting(), 2u) << c.name;

        c.endLate(*transcriber);
        executor.runUntilIdle();
        EXPECT_TRUE(model->isRunning()) << c.name;
        EXPECT_FALSE(model->result()) << c.name;
        EXPECT_FALSE(model->errorText()) << c.name;

        transcriber->answer("newer");
        executor.runUntilIdle();
        EXPECT_FALSE(model->isRunning()) << c.name;
        ASSERT_TRUE(model->result()) << c.name;
        EXPECT_EQ(model->result()->rawText, "newer") << c.name;
    }
}

TEST_F(ReTranscribeModelTest, ObserversHearOnlyRealChanges) {
    const auto model = makeModel();
    std::vector<std::string> heard;
    const auto note = [&](std::string name) { return [&heard, name] { heard.push_back(name); }; };
    const Subscription a = model->observe(Property::engineIndex, note("engineIndex"));
    const Subscription b = model->observe(Property::style, note("style"));
    const Subscription c = model->observe(Property::isRunning, note("isRunning"));
    const Subscription d = model->observe(Property::result, note("result"));
    const Subscription e = model->observe(Property::errorText, note("errorText"));
    model->setEngineIndex(0);
    model->setStyle(StylePreset::formal());
    EXPECT_TRUE(heard.empty());
    model->setEngineIndex(1);
    model->setStyle(StylePreset::bullets());
    ASSERT_TRUE(model->start());
    executor.runUntilIdle();
    transcriber->answer("words");
    executor.runUntilIdle();
    EXPECT_EQ(heard, (std::vector<std::string>{"engineIndex", "style", "isRunning", "result",
                                               "isRunning"}));
}

// From a composer: its styles with the active one chosen, its dictionary's vocabulary, and its
// cleanup, composed when the attempt starts.
TEST_F(ReTranscribeModelTest, ComposedPartsComeFromTheComposersModels) {
    reshapetest::FakeComposer composer(executor);
    CustomWord word;
    word.id = Uuid::random();
    word.term = "Orlune";
    runUntilIdle(executor, composer.store->inner().upsertWord(word));
    runUntilIdle(executor, composer.dictionary()->load());
    composer.style()->select(StylePreset::friendly());

    Dictation dictation = savedDictation();
    dictation.rawText = "um so the the plan is ready";
    auto model = std::make_shared<ReTranscribeModel>(
        ReTranscribeModel::composedParts(
            composer, dictation, [] { return std::optional<std::filesystem::path>(); },
            [] { return std::vector{ReTranscribeEngineOption::savedTranscript()}; }),
        executor);
    EXPECT_EQ(model->styles(), composer.style()->presets());
    EXPECT_EQ(model->style(), StylePreset::friendly());
    EXPECT_EQ(model->vocabulary(), std::vector<std::string>{"Orlune"});
    ASSERT_TRUE(model->start());
    executor.runUntilIdle();
    ASSERT_TRUE(model->result()) << model->errorText().value_or("");
    EXPECT_EQ(model->result()->rawText, "um so the the plan is ready");
    EXPECT_EQ(model->result()->styleName, StylePreset::friendly().name());
    EXPECT_NE(model->result()->cleanedText, model->result()->rawText)
        << "the composer's cleanup ran";
}

} // namespace
} // namespace orlune
