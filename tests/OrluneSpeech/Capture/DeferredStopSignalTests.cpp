/*
 * Checks how a stop request meets the action that carries it out when either may come first. A
 * table of step scripts is replayed on a fresh signal, counting how often each of two actions runs
 * and which phase is left. A run is armed by beginRun or opened directly by startRun, receives its
 * action through install and is closed by endRun. Two further tests cover the identity of runs and
 * the lock.
 */
#include "OrluneSpeech/Capture/DeferredStopSignal.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace orlune {
namespace {

// One scripted step against a signal; `install` uses the run of the last startRun, or of an
// earlier one with `staleRun`.
enum class Step { beginRun, startRun, install, installSecond, requestStop, endRun, endOldRun };

// One row of the table. An empty finalPhase means that no run is left at the end, so the snapshot
// must be empty too.
struct Script {
    std::string name;
    std::vector<Step> steps;
    int firstActionRuns;
    int secondActionRuns;
    std::optional<DeferredStopSignal::PhaseKind> finalPhase;
};

class DeferredStopSignalPhases : public ::testing::TestWithParam<Script> {};

TEST_P(DeferredStopSignalPhases, RunsTheActionAtMostOncePerRun) {
    DeferredStopSignal signal;
    int first = 0;
    int second = 0;
    // Kept in the order they were started, so back() is the newest run and front() the oldest. A
    // script needs a startRun before any install or end step, because both calls are undefined on
    // an empty vector.
    std::vector<DeferredStopSignal::Run> runs;
    for (const Step step : GetParam().steps) {
        switch (step) {
        case Step::beginRun:
            signal.beginRun();
            break;
        case Step::startRun:
            runs.push_back(signal.startRun());
            break;
        case Step::install:
            // install hands the action back when a stop is already pending, and the caller has to
            // run it. For begin, stop, start, install the request finds no action, install returns
            // it and `first` becomes 1. An empty result means the signal kept the action for a
            // later stop, or ignored it because the run is stale or has already fired.
            if (auto now = signal.install(runs.back(), [&first] { ++first; })) {
                (*now)();
            }
            break;
        case Step::installSecond:
            if (auto now = signal.install(runs.back(), [&second] { ++second; })) {
                (*now)();
            }
            break;
        case Step::requestStop:
            signal.requestStop();
            break;
        case Step::endRun:
            signal.endRun(runs.back());
            break;
        case Step::endOldRun:
            // With two starts this names the first run while the action belongs to the second, so
            // ending it must leave the second run's action in place.
            signal.endRun(runs.front());
            break;
        }
    }
    EXPECT_EQ(first, GetParam().firstActionRuns);
    EXPECT_EQ(second, GetParam().secondActionRuns);
    const auto snapshot = signal.snapshot();
    ASSERT_EQ(snapshot.has_value(), GetParam().finalPhase.has_value());
    if (snapshot) {
        EXPECT_EQ(snapshot->phase, *GetParam().finalPhase);
    }
}

using P = DeferredStopSignal::PhaseKind;
using S = Step;

// The lambda at the end turns each row's name into the test name, so names must be unique and hold
// only letters, digits and underscores. In the stale row, beginRun opens a new identity after
// startRun, so the install with the old run is dropped: neither action runs and the phase stays
// waiting.
INSTANTIATE_TEST_SUITE_P(
    Table, DeferredStopSignalPhases,
    ::testing::Values(
        Script{"StopBeforeFirstBeginIsIgnored",
               {S::requestStop, S::beginRun, S::startRun, S::install},
               0,
               0,
               P::installed},
        Script{"StopBetweenBeginAndStartRunsOnInstall",
               {S::beginRun, S::requestStop, S::startRun, S::install},
               1,
               0,
               P::fired},
        Script{"StartWithoutBeginOpensWaitingRun", {S::startRun}, 0, 0, P::waiting},
        Script{"StopAfterInstallRunsOnce",
               {S::beginRun, S::startRun, S::install, S::requestStop, S::requestStop},
               1,
               0,
               P::fired},
        Script{"PendingStopBeforeInstall", {S::startRun, S::requestStop}, 0, 0, P::pending},
        Script{"SecondInstallReplacesTheFirst",
               {S::startRun, S::install, S::installSecond, S::requestStop},
               0,
               1,
               P::fired},
        Script{"InstallAfterFiredKeepsNothing",
               {S::startRun, S::install, S::requestStop, S::installSecond, S::requestStop},
               1,
               0,
               P::fired},
        Script{"StopAfterEndRunIsIgnored",
               {S::startRun, S::install, S::endRun, S::requestStop},
               0,
               0,
               std::nullopt},
        Script{"EndingAnOlderRunLeavesTheNewOne",
               {S::startRun, S::startRun, S::install, S::endOldRun, S::requestStop},
               1,
               0,
               P::fired},
        Script{"StaleInstallIsIgnored", {S::startRun, S::beginRun, S::install}, 0, 0, P::waiting}),
    [](const auto& testCase) { return testCase.param.name; });

TEST(DeferredStopSignalTests, SecondBeginKeepsTheArmedIdentity) {
    DeferredStopSignal signal;
    signal.beginRun();
    const auto armed = signal.snapshot();
    // Arming again before the run has started changes nothing, so startRun still returns the run
    // armed by the first call.
    signal.beginRun();
    EXPECT_EQ(signal.snapshot(), armed);
    const auto run = signal.startRun();
    EXPECT_EQ(run, armed->run);
    EXPECT_TRUE(signal.snapshot()->started);
    // A begin after the run started opens the next identity.
    signal.beginRun();
    EXPECT_EQ(signal.snapshot()->run.id, run.id + 1);
}

TEST(DeferredStopSignalTests, ActionRunsOutsideTheLock) {
    DeferredStopSignal signal;
    const auto run = signal.startRun();
    bool reentered = false;
    // No stop is pending yet, so install must keep the action and return nothing. The action then
    // runs inside requestStop, which is why `reentered` can be checked right after that call.
    ASSERT_FALSE(signal.install(run, [&] {
        // Would deadlock if the lock were held while the action runs.
        reentered = signal.snapshot().has_value();
    }));
    signal.requestStop();
    EXPECT_TRUE(reentered);
}

} // namespace
} // namespace orlune
