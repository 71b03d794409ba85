#include "Cleanup/RewriteModels/RewriteModelLaunchPlanner.hpp"
#include "Cleanup/RewriteModels/RewriteModelLoadPlanner.hpp"
#include "Cleanup/RewriteModels/RewriteModelStatus.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/ManualExecutor.hpp"
#include "Core/Async/RunBlocking.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orlune {
namespace {

using Status = ModelAvailability::Status;
using Action = RewriteModelLaunchPlanner::Action;
using Context = RewriteModelLaunchPlanner::Context;

const Status kUnavailable = Status::unavailable("needs an on-device language-model runtime");
const Status kRepair = Status::needsRepair("Some files are missing \u2014 tap to re-download.");

struct LaunchCase {
    bool supported;
    ModelCacheHealth health;
    Context context;
    bool downloadAllowed;
    Status status;
    Action action;
};

// On device, AI polishing on, no system model: the one context in which anything is done.
constexpr Context kWanted{true, true, false};

TEST(RewriteModelLaunchPlanner, Table) {
    const std::vector<LaunchCase> cases = {
        // Unsupported: unavailable and nothing to do, whatever else holds.
        {false, ModelCacheHealth::healthy, kWanted, true, kUnavailable, Action::none},
        {false, ModelCacheHealth::absent, kWanted, true, kUnavailable, Action::none},
        {false, ModelCacheHealth::partial, {false, false, true}, false, kUnavailable, Action::none},
        {true, ModelCacheHealth::healthy, kWanted, false, Status::ready(),
         Action::warmFromHealthyCache},
        {true, ModelCacheHealth::absent, kWanted, true, Status::notDownloaded(),
         Action::downloadIfAllowed},
        {true, ModelCacheHealth::partial, kWanted, true, kRepair, Action::downloadIfAllowed},
        {true, ModelCacheHealth::partial, kWanted, false, kRepair, Action::none},
        {true, ModelCacheHealth::absent, kWanted, false, Status::notDownloaded(), Action::none},
        // Any one condition missing: status only.
        {true, ModelCacheHealth::healthy, {true, true, true}, true, Status::ready(), Action::none},
        {true,
         ModelCacheHealth::healthy,
         {false, true, false},
         true,
         Status::ready(),
         Action::none},
        {true,
         ModelCacheHealth::absent,
         {true, false, false},
         true,
         Status::notDownloaded(),
         Action::none},
    };
    for (const LaunchCase& c : cases) {
        const auto plan =
            RewriteModelLaunchPlanner::plan(c.supported, c.health, c.context, c.downloadAllowed);
        EXPECT_EQ(plan, (RewriteModelLaunchPlanner::Plan{c.status, c.action}))
            << c.supported << " " << static_cast<int>(c.health) << " " << c.downloadAllowed;
    }
}

TEST(RewriteModelLoadPlanner, PlansOnlyTwoCombinations) {
    using Plan = RewriteModelLoadPlanner::Plan;
    using Source = RewriteModelLoadPlanner::Source;
    EXPECT_EQ(RewriteModelLoadPlanner::plan(ModelCacheHealth::healthy),
              (Plan{Source::localCache, false}));
    EXPECT_EQ(RewriteModelLoadPlanner::plan(ModelCacheHealth::absent),
              (Plan{Source::remoteRepository, true}));
    EXPECT_EQ(RewriteModelLoadPlanner::plan(ModelCacheHealth::partial),
              (Plan{Source::remoteRepository, true}));
}

struct Loaders {
    std::vector<std::string> ran;

    static Task<std::string> loader(Loaders* self, std::string which) {
        self->ran.push_back(which);
        co_return which;
    }
    Task<std::string> load(ModelCacheHealth health, bool permitsDownload) {
        const std::function<Task<std::string>()> local = [this] { return loader(this, "local"); };
        const std::function<Task<std::string>()> remote = [this] { return loader(this, "remote"); };
        return RewriteModelLoadPlanner::load<std::string>(health, permitsDownload, local, remote);
    }
};

TEST(RewriteModelLoadPlanner, RunsTheLoaderItPicks) {
    ManualExecutor executor;
    struct Case {
        ModelCacheHealth health;
        bool permits;
        std::optional<std::string> result;
    };
    for (const Case& c : std::vector<Case>{{ModelCacheHealth::healthy, false, "local"},
                                           {ModelCacheHealth::healthy, true, "local"},
                                           {ModelCacheHealth::partial, true, "remote"},
                                           {ModelCacheHealth::absent, true, "remote"},
                                           {ModelCacheHealth::partial, false, std::nullopt},
                                           {ModelCacheHealth::absent, false, std::nullopt}}) {
        Loaders loaders;
        if (c.result) {
            EXPECT_EQ(runUntilIdle(executor, loaders.load(c.health, c.permits)), *c.result);
            EXPECT_EQ(loaders.ran, std::vector<std::string>{*c.result});
            continue;
        }
        try {
            runUntilIdle(executor, loaders.load(c.health, c.permits));
            ADD_FAILURE() << "no failure";
        } catch (const RewriteModelLoadPlanner::Failure& e) {
            EXPECT_EQ(e.kind(), RewriteModelLoadPlanner::Failure::Kind::localCacheUnavailable);
            EXPECT_STREQ(e.what(),
                         "The saved model needs a download or repair. Open Settings to continue.");
            EXPECT_EQ(e.errorDescription(), std::string(e.what()));
        }
        EXPECT_TRUE(loaders.ran.empty());
    }
}

TEST(RewriteModelLoadPlanner, ACancelledCallerRunsNoLoader) {
    ManualExecutor executor;
    Loaders loaders;
    Handle<std::string> handle = spawn(executor, loaders.load(ModelCacheHealth::healthy, true));
    handle.cancel();
    executor.runUntilIdle();
    EXPECT_THROW(handle.get(), Cancelled);
    EXPECT_TRUE(loaders.ran.empty());
}

TEST(RewriteModelStatus, MapsStateSupportAndHealth) {
    using State = RewriteModelState;
    struct Case {
        bool supported;
        State state;
        ModelCacheHealth health;
        Status expected;
    };
    const std::vector<Case> cases = {
        {false, State::ready(), ModelCacheHealth::healthy, kUnavailable},
        {false, State::failed("x"), ModelCacheHealth::absent, kUnavailable},
        {true, State::downloading(0.25), ModelCacheHealth::absent, Status::downloading(0.25)},
        {true, State::downloading(std::nullopt), ModelCacheHealth::healthy,
         Status::downloading(std::nullopt)},
        // A failure is shown even when the folder looks fine.
        {true, State::failed("out of memory"), ModelCacheHealth::healthy,
         Status::failed("out of memory")},
        {true, State::loading(), ModelCacheHealth::absent, Status::loading()},
        {true, State::ready(), ModelCacheHealth::partial, Status::ready()},
        {true, State::idle(), ModelCacheHealth::healthy, Status::ready()},
        {true, State::idle(), ModelCacheHealth::absent, Status::notDownloaded()},
        {true, State::idle(), ModelCacheHealth::partial, kRepair},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RewriteModelStatus::map(c.state, c.supported, c.health), c.expected)
            << static_cast<int>(c.state.kind()) << " " << c.supported;
    }
}

TEST(RewriteModelStatus, ViewsOfTheAvailability) {
    const RewriteModelStatus downloading("Qwen3-1.7B · GGUF (4-bit)", Status::downloading(1.7));
    EXPECT_EQ(downloading.modelName(), "Qwen3-1.7B · GGUF (4-bit)");
    EXPECT_EQ(downloading.downloadFraction(), 1.0);
    EXPECT_EQ(downloading.downloadPercentText(), "100%");
    EXPECT_EQ(downloading.statusText(), "Downloading\u2026 100%");
    EXPECT_FALSE(downloading.isReady());
    EXPECT_EQ(downloading.detailReason(), std::nullopt);
    EXPECT_EQ(downloading.availability.downloadSizeText, std::nullopt);

    EXPECT_EQ(RewriteModelStatus("m", Status::downloading(-0.2)).downloadFraction(), 0.0);
    EXPECT_EQ(RewriteModelStatus("m", Status::downloading(0.421)).downloadPercentText(), "42%");
    EXPECT_EQ(RewriteModelStatus("m", Status::downloading(std::nullopt)).downloadFraction(),
              std::nullopt);
    EXPECT_EQ(RewriteModelStatus("m", Status::loading()).downloadFraction(), std::nullopt);
    EXPECT_TRUE(RewriteModelStatus("m", Status::ready()).isReady());
    EXPECT_EQ(RewriteModelStatus("m", kRepair).detailReason(),
              "Some files are missing \u2014 tap to re-download.");
    EXPECT_EQ(RewriteModelStatus("m", kRepair).statusText(), "Needs repair");
    EXPECT_EQ(RewriteModelStatus("m", Status::failed("disk full")).detailReason(), "disk full");
    EXPECT_EQ(RewriteModelStatus("m", kUnavailable).detailReason(),
              "needs an on-device language-model runtime");
    EXPECT_EQ(RewriteModelStatus("m", Status::notDownloaded()).detailReason(), std::nullopt);
    EXPECT_EQ(RewriteModelStatus::repairReason, "Some files are missing — tap to re-download.");
}

} // namespace
} // namespace orlune
