#include "Core/Async/Handle.hpp"
#include "Core/Async/ManualExecutor.hpp"
#include "Core/Async/Sleep.hpp"
#include "Core/Insertion/AutomaticTextInsertion.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace orlune {
namespace {

using Intent = AutomaticTextInsertion::Intent;
using Outcome = AutomaticTextInsertion::Outcome;
using ::testing::ElementsAreArray;

struct Script {
    bool trusted = true;
    // Answers of successive hasTarget calls; the last one repeats.
    std::vector<bool> targets = {true};
    bool prepared = true;
    bool inserted = false;
    PasteResult pasted = PasteResult::posted;
    // The call during which the surrounding task gets cancelled, if any.
    std::string cancelDuring;
};

// Answers from a script and records every call in order.
class ScriptedDestination final : public TextInsertionDestination {
public:
    explicit ScriptedDestination(Script script)
        : script_(std::move(script)) {}

    std::function<void()> cancelTask;
    std::vector<std::string> calls;
    std::optional<std::string> pasteboard;

    bool isTrusted() const override {
        record("isTrusted");
        return script_.trusted;
    }
    Task<bool> hasTarget() override {
        record("hasTarget");
        const std::size_t index = std::min(targetCalls_++, script_.targets.size() - 1);
        co_return script_.targets[index];
    }
    void copyToPasteboard(const std::string& text) override {
        record("copyToPasteboard");
        pasteboard = text;
    }
    Task<bool> prepareTarget(TextInsertionIntent intent) override {
        record(intent == Intent::automatic ? "prepareTarget(automatic)"
                                           : "prepareTarget(explicitPaste)");
        co_return script_.prepared;
    }
    Task<bool> insertDirectly(const std::string& text) override {
        record("insertDirectly(" + text + ")");
        co_return script_.inserted;
    }
    Task<PasteResult> sendPaste(const std::string& text) override {
        record("sendPaste(" + text + ")");
        co_return script_.pasted;
    }

private:
    void record(const std::string& call) const {
        const_cast<std::vector<std::string>&>(calls).push_back(call);
        if (!script_.cancelDuring.empty() && call.starts_with(script_.cancelDuring)) {
            cancelTask();
        }
    }

    Script script_;
    std::size_t targetCalls_ = 0;
};

struct Row {
    const char* name;
    Intent intent;
    Script script;
    Outcome expected;
    std::vector<std::string> calls;
};

class AutomaticTextInsertionTest : public ::testing::TestWithParam<Row> {};

TEST_P(AutomaticTextInsertionTest, ExitsAtItsStep) {
    const Row& row = GetParam();
    ManualExecutor executor;
    auto destination = std::make_shared<ScriptedDestination>(row.script);
    Handle<Outcome> handle =
        spawn(executor, AutomaticTextInsertion::insert("Hallo", destination, row.intent));
    destination->cancelTask = [handle] { handle.cancel(); };
    executor.runUntilIdle();
    ASSERT_TRUE(handle.done());

    EXPECT_EQ(handle.take(), row.expected);
    EXPECT_THAT(destination->calls, ElementsAreArray(row.calls));
    EXPECT_EQ(destination->pasteboard, "Hallo") << "the text stays on the clipboard";
}

const std::string copy = "copyToPasteboard";
const std::string trusted = "isTrusted";
const std::string target = "hasTarget";
const std::string prepareAuto = "prepareTarget(automatic)";
const std::string prepareExplicit = "prepareTarget(explicitPaste)";
const std::string insert = "insertDirectly(Hallo)";
const std::string paste = "sendPaste(Hallo)";

INSTANTIATE_TEST_SUITE_P(
    Steps, AutomaticTextInsertionTest,
    ::testing::Values(Row{"untrusted",
                          Intent::automatic,
                          {.trusted = false},
                          Outcome::needsAccessibility,
                          {copy, trusted}},
                      Row{"automatic_focus_lost",
                          Intent::automatic,
                          {.targets = {false}},
                          Outcome::targetUnavailable,
                          {copy, trusted, target}},
                      Row{"explicit_focus_lost_is_prepared_first",
                          Intent::explicitPaste,
                          {.targets = {false}},
                          Outcome::targetUnavailable,
                          {copy, trusted, prepareExplicit, target}},
                      Row{"explicit_focus_back_after_prepare",
                          Intent::explicitPaste,
                          {.inserted = true},
                          Outcome::inserted,
                          {copy, trusted, prepareExplicit, target, insert}},
                      Row{"cancelled_while_preparing",
                          Intent::automatic,
                          {.cancelDuring = "prepareTarget"},
                          Outcome::cancelled,
                          {copy, trusted, target, prepareAuto}},
                      Row{"prepare_failed",
                          Intent::automatic,
                          {.prepared = false},
                          Outcome::targetUnavailable,
                          {copy, trusted, target, prepareAuto}},
                      Row{"focus_lost_while_preparing",
                          Intent::automatic,
                          {.targets = {true, false}},
                          Outcome::targetUnavailable,
                          {copy, trusted, target, prepareAuto, target}},
                      Row{"inserted",
                          Intent::automatic,
                          {.inserted = true},
                          Outcome::inserted,
                          {copy, trusted, target, prepareAuto, target, insert}},
                      Row{"inserted_wins_over_a_late_cancel",
                          Intent::automatic,
                          {.inserted = true, .cancelDuring = "insertDirectly"},
                          Outcome::inserted,
                          {copy, trusted, target, prepareAuto, target, insert}},
                      Row{"cancelled_after_failed_insert",
                          Intent::automatic,
                          {.cancelDuring = "insertDirectly"},
                          Outcome::cancelled,
                          {copy, trusted, target, prepareAuto, target, insert}},
                      Row{"focus_lost_before_paste",
                          Intent::automatic,
                          {.targets = {true, true, false}},
                          Outcome::targetUnavailable,
                          {copy, trusted, target, prepareAuto, target, insert, target}},
                      Row{"cancelled_while_pasting",
                          Intent::automatic,
                          {.cancelDuring = "sendPaste"},
                          Outcome::cancelled,
                          {copy, trusted, target, prepareAuto, target, insert, target, paste}},
                      Row{"paste_sent",
                          Intent::automatic,
                          {},
                          Outcome::pasteSent,
                          {copy, trusted, target, prepareAuto, target, insert, target, paste}},
                      Row{"paste_failed",
                          Intent::automatic,
                          {.pasted = PasteResult::notPosted},
                          Outcome::targetUnavailable,
                          {copy, trusted, target, prepareAuto, target, insert, target, paste}},
                      // A paste seen in the field is an insertion; one the readable field did
                      // not take is no "Paste sent".
                      Row{"paste_read_back",
                          Intent::automatic,
                          {.pasted = PasteResult::arrived},
                          Outcome::inserted,
                          {copy, trusted, target, prepareAuto, target, insert, target, paste}},
                      Row{"paste_missing_from_a_readable_field",
                          Intent::automatic,
                          {.pasted = PasteResult::missing},
                          Outcome::targetUnavailable,
                          {copy, trusted, target, prepareAuto, target, insert, target, paste}},
                      Row{"paste_read_back_wins_over_a_late_cancel",
                          Intent::automatic,
                          {.pasted = PasteResult::arrived, .cancelDuring = "sendPaste"},
                          Outcome::inserted,
                          {copy, trusted, target, prepareAuto, target, insert, target, paste}}),
    [](const ::testing::TestParamInfo<Row>& rowInfo) { return std::string(rowInfo.param.name); });

TEST(AutomaticTextInsertion, CancelledBeforeStartTouchesNothing) {
    ManualExecutor executor;
    auto destination = std::make_shared<ScriptedDestination>(Script{});
    Handle<Outcome> handle =
        spawn(executor, AutomaticTextInsertion::insert("Hallo", destination, Intent::automatic));
    handle.cancel();
    executor.runUntilIdle();
    EXPECT_EQ(handle.take(), Outcome::cancelled);
    EXPECT_TRUE(destination->calls.empty());
    EXPECT_EQ(destination->pasteboard, std::nullopt);
}

// A destination whose preparation waits, as the shell's does for the application's focus.
class WaitingDestination final : public TextInsertionDestination {
public:
    bool throwInstead = false;
    std::optional<std::string> pasteboard;

    bool isTrusted() const override { return true; }
    Task<bool> hasTarget() override { co_return true; }
    void copyToPasteboard(const std::string& text) override { pasteboard = text; }
    Task<bool> prepareTarget(TextInsertionIntent) override {
        if (throwInstead) {
            throw std::runtime_error("window vanished");
        }
        co_await sleepFor(std::chrono::seconds(1));
        co_return true;
    }
    Task<bool> insertDirectly(const std::string&) override { co_return true; }
    Task<PasteResult> sendPaste(const std::string&) override { co_return PasteResult::posted; }
};

TEST(AutomaticTextInsertion, CancellingAWaitingPreparationReportsCancelled) {
    ManualExecutor executor;
    auto destination = std::make_shared<WaitingDestination>();
    Handle<Outcome> handle = spawn(
        executor, AutomaticTextInsertion::insert("Hallo", destination, Intent::explicitPaste));
    executor.runUntilIdle();
    EXPECT_FALSE(handle.done());
    handle.cancel();
    executor.runUntilIdle();
    ASSERT_TRUE(handle.done());
    EXPECT_EQ(handle.take(), Outcome::cancelled);
    EXPECT_EQ(destination->pasteboard, "Hallo");
}

TEST(AutomaticTextInsertion, WaitingPreparationThenInsertsAndAFailingOneIsUnavailable) {
    ManualExecutor executor;
    auto destination = std::make_shared<WaitingDestination>();
    Handle<Outcome> handle =
        spawn(executor, AutomaticTextInsertion::insert("Hallo", destination, Intent::automatic));
    executor.advanceBy(std::chrono::seconds(1));
    ASSERT_TRUE(handle.done());
    EXPECT_EQ(handle.take(), Outcome::inserted);

    destination->throwInstead = true;
    Handle<Outcome> failing =
        spawn(executor, AutomaticTextInsertion::insert("Hallo", destination, Intent::automatic));
    executor.runUntilIdle();
    ASSERT_TRUE(failing.done());
    EXPECT_EQ(failing.take(), Outcome::targetUnavailable);
}

} // namespace
} // namespace orlune
