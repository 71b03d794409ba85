/*
 * Turns dictated words into saved notes and checks what is kept when polishing changes them,
 * leaves them alone, fails or is cancelled. The first tests go through ColdNoteCapture with real
 * settings, a scripted polishing stage and the fixture's store. The last two call
 * DictatedNoteCapture::capture directly with a pair of steps, one giving the refiner and one
 * saving the note, so that they can put in a refiner that throws or stalls.
 */
#include "Core/Async/Sleep.hpp"
#include "Core/Notes/NoteCaptureError.hpp"
#include "OrluneFeatures/Library/ColdNoteCapture.hpp"
#include "OrluneFeatures/Library/DictatedNoteCapture.hpp"
#include "tests/Cleanup/Fakes/ScriptedGenerator.hpp"
#include "tests/OrluneFeatures/Fakes/LibraryFixture.hpp"
#include "tests/OrluneFeatures/Fakes/SettingsFakes.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>

namespace orlune {
namespace {

using namespace librarytest;
using namespace std::chrono_literals;

// An online polishing stage that answers what the test says, or fails.
class ScriptedStage final : public RefinementStage {
public:
    // Left empty, the stage returns its input, which is how a test gets a polish that changes
    // nothing.
    std::optional<std::string> answer;
    bool fails = false;
    std::vector<std::string> seen;

    std::string name() const override { return "llm"; }
    std::optional<PolishEngine> polishEngine() const override { return PolishEngine::openAI; }
    Task<std::string> apply(std::string text, StylePreset) override {
        // Recorded before the failure check, so a call that fails is counted too.
        seen.push_back(text);
        if (fails) {
            throw std::runtime_error("provider down");
        }
        return ready(answer.value_or(text));
    }
};

class CaptureTest : public LibraryTest {
protected:
    settingstest::ModelFixture settingsFixture;
    std::shared_ptr<ScriptedStage> stage = std::make_shared<ScriptedStage>();

    // Builds a capture that polishes online through `stage`. The stage is shared, so a test can
    // set its answer before or after this call. With `degraded` set, the capture treats the
    // storage as unavailable.
    std::shared_ptr<ColdNoteCapture> make(bool degraded = false) {
        settingsFixture.cleanup->modeValue = PolishingMode::online;
        settingsFixture.cleanup->rewriteStage = stage;
        ColdNoteCapture::Inputs inputs;
        inputs.store = store;
        inputs.storageDegraded = degraded;
        inputs.settings = settingsFixture.make();
        inputs.rewriteGenerator = std::make_shared<testsupport::ScriptedGenerator>();
        inputs.clock = clock;
        inputs.mainExecutor = &executor;
        return std::make_shared<ColdNoteCapture>(std::move(inputs));
    }
    std::vector<Note> stored() { return await(store->inner().allNotes()); }

    // Runs the task until nothing is left to do and returns the error it ended with. An error of
    // another type passes through and fails the test, and so does a task that succeeds, by way of
    // the logic_error.
    template <class Error>
    Error thrown(Task<Note> task) {
        Handle<Note> handle = start(std::move(task));
        idle();
        try {
            handle.get();
        } catch (const Error& e) {
            return e;
        }
        throw std::logic_error("no error of that type");
    }
};

TEST_F(CaptureTest, ABlankTextIsRefusedBeforeTheStorageIsLookedAt) {
    const auto capture = make(true);
    capture->prepare();
    // Both reasons to refuse apply here, blank text and degraded storage. Getting emptyDictation
    // shows that the text is checked first.
    EXPECT_EQ(thrown<NoteCaptureError>(capture->capture(" \n ")),
              NoteCaptureError::emptyDictation());
    EXPECT_EQ(thrown<NoteCaptureError>(capture->capture("hello")),
              NoteCaptureError::storageUnavailable());
    EXPECT_TRUE(store->calls().empty()) << "nothing polished or saved";
    EXPECT_TRUE(stage->seen.empty());
}

TEST_F(CaptureTest, APolishedNoteKeepsTheSpokenWordsAsItsRawBody) {
    stage->answer = "Ship it on Thursday.";
    const auto capture = make();
    const Note note = await(capture->capture("  ship it on thursday  "));
    EXPECT_EQ(note.body, "Ship it on Thursday.");
    // The raw body holds the words without the outer spaces, otherwise as they were spoken.
    EXPECT_EQ(note.rawBody, "ship it on thursday");
    EXPECT_EQ(note.title, "");
    EXPECT_EQ(note.folderID, std::nullopt);
    EXPECT_EQ(note.audio, std::nullopt);
    EXPECT_FALSE(note.pinned);
    EXPECT_EQ(note.createdAt, clock->now());
    EXPECT_EQ(note.updatedAt, clock->now());
    EXPECT_EQ(stored(), std::vector<Note>{note});
}

TEST_F(CaptureTest, AnUnchangedPolishLeavesNoRawBody) {
    const auto capture = make();
    const Note note = await(capture->capture("Ship it."));
    EXPECT_EQ(note.body, "Ship it.");
    // Body and spoken words are the same, so a raw body would only repeat the text.
    EXPECT_EQ(note.rawBody, std::nullopt);
}

TEST_F(CaptureTest, TheWordsAreReloadedBeforePolishing) {
    const auto capture = make();
    // Seeded after the capture was made, so words read at construction would not include this one.
    seed(store->inner().upsertWord(
        CustomWord{Uuid::random(), "Kubernetes", "cooper netties", Scope::personal, clock->now()}));
    const Note note = await(capture->capture("deploy to cooper netties"));
    EXPECT_NE(note.body.find("Kubernetes"), std::string::npos) << note.body;
    EXPECT_EQ(capture->dictionary()->words().size(), 1u);
}

TEST_F(CaptureTest, AStoreFailureReachesTheCaller) {
    const auto capture = make();
    store->fail("upsertNote");
    // A failed save is passed on with the store's own text. A failed polish, by contrast, is
    // absorbed further down.
    EXPECT_STREQ(thrown<std::runtime_error>(capture->capture("hello")).what(), "disk I/O error");
}

// Stands for a model that breaks. The using-declaration keeps the base's other refine overloads
// visible, which the override would otherwise hide.
class FailingRefiner final : public TextRefining {
public:
    using TextRefining::refine;
    Task<RefinedText> refine(std::string, StylePreset) override {
        throw std::runtime_error("model crashed");
        // Never reached, but it makes the function a coroutine. The exception is then stored in
        // the task and appears when it is awaited, not when refine() is called.
        co_return RefinedText{};
    }
};

class SlowRefiner final : public TextRefining {
public:
    using TextRefining::refine;
    Task<RefinedText> refine(std::string text, StylePreset) override { return slow(text); }
    // Static and with the text by value, so the waiting coroutine owns what it uses and does not
    // depend on the refiner object.
    static Task<RefinedText> slow(std::string text) {
        co_await sleepFor(10s);
        co_return RefinedText{"Polished " + text};
    }
};

// Bundles the two steps. The vector is shared with the test, so the saved notes can be read after
// the steps are gone.
DictatedNoteCapture::Steps stepsWith(std::shared_ptr<TextRefining> refiner,
                                     std::shared_ptr<std::vector<Note>> saved) {
    return DictatedNoteCapture::Steps{
        [refiner] { return ready(refiner); },
        [saved](Note note) {
            saved->push_back(std::move(note));
            return completed();
        },
    };
}

TEST_F(CaptureTest, APolishFailureSavesTheSpokenWords) {
    auto saved = std::make_shared<std::vector<Note>>();
    const Note note = await(DictatedNoteCapture::capture(
        "hello there", false, StylePreset::standard(),
        stepsWith(std::make_shared<FailingRefiner>(), saved), clock->now()));
    EXPECT_EQ(note.body, "hello there");
    // The spoken words became the body, so there is no different raw text to keep.
    EXPECT_EQ(note.rawBody, std::nullopt);
    EXPECT_EQ(*saved, std::vector<Note>{note});
    EXPECT_TRUE(logs.contains("cleanup", "Note capture polish failed; keeping spoken words"));
}

TEST_F(CaptureTest, CancellingDuringPolishingSavesNothing) {
    auto saved = std::make_shared<std::vector<Note>>();
    Handle<Note> capture = start(DictatedNoteCapture::capture(
        "hello", false, StylePreset::standard(), stepsWith(std::make_shared<SlowRefiner>(), saved),
        clock->now()));
    // One second into the refiner's ten, so the cancel falls in the middle of polishing.
    executor.advanceBy(1s);
    capture.cancel();
    idle();
    ASSERT_TRUE(capture.done());
    // Cancellation must not be handled like a failed polish, or the fallback would save "hello"
    // after the user gave up.
    EXPECT_THROW(capture.get(), Cancelled);
    EXPECT_TRUE(saved->empty());
}

} // namespace
} // namespace orlune
