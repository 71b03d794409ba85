#include "Core/Engines/ModelAvailability.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace orlune {
namespace {

using Status = ModelAvailability::Status;
using Lifecycle = ModelAvailability::Lifecycle;

struct PercentCase {
    double progress;
    int percent;
};

class Percent : public ::testing::TestWithParam<PercentCase> {};

TEST_P(Percent, RoundsHalvesAwayAndCaps) {
    EXPECT_EQ(ModelAvailability::percent(GetParam().progress), GetParam().percent);
    const ModelAvailability a{"M", Status::downloading(GetParam().progress), std::nullopt};
    EXPECT_EQ(a.progressText(), std::to_string(GetParam().percent) + "%");
}

INSTANTIATE_TEST_SUITE_P(
    Table, Percent,
    ::testing::Values(PercentCase{0.004, 0}, PercentCase{0.005, 1}, PercentCase{0.125, 13},
                      PercentCase{1.7, 100}, PercentCase{-0.2, 0}, PercentCase{0.0, 0},
                      PercentCase{0.5, 50}, PercentCase{1.0, 100},
                      PercentCase{std::numeric_limits<double>::quiet_NaN(), 0},
                      PercentCase{std::numeric_limits<double>::infinity(), 100}));

struct TextCase {
    const char* name;
    Status status;
    std::optional<std::string> size;
    const char* label;
    const char* summary;
};

class AvailabilityTexts : public ::testing::TestWithParam<TextCase> {};

TEST_P(AvailabilityTexts, LabelAndSummary) {
    const auto& c = GetParam();
    const ModelAvailability a{"Moonshine v2 Medium", c.status, c.size};
    EXPECT_EQ(a.statusLabel(), c.label);
    EXPECT_EQ(a.summaryLine(), c.summary);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AvailabilityTexts,
    ::testing::Values(
        TextCase{"downloadingKnown", Status::downloading(0.125), std::nullopt,
                 "Downloading\u2026 13%", "Moonshine v2 Medium \u2014 downloading\u2026 13%"},
        TextCase{"downloadingUnknown", Status::downloading(std::nullopt), std::nullopt,
                 "Downloading\u2026", "Moonshine v2 Medium \u2014 downloading\u2026"},
        TextCase{"failed", Status::failed("disk full"), std::nullopt, "Failed",
                 "Moonshine v2 Medium \u2014 failed (disk full)"},
        TextCase{"needsRepair", Status::needsRepair("file missing"), std::nullopt, "Needs repair",
                 "Moonshine v2 Medium \u2014 needs repair (file missing)"},
        TextCase{"unavailable", Status::unavailable("needs 8 GB"), std::nullopt, "Unavailable",
                 "Moonshine v2 Medium \u2014 unavailable (needs 8 GB)"},
        TextCase{"ready", Status::ready(), "269.1 MB", "Ready", "Moonshine v2 Medium \u2014 ready"},
        TextCase{"loading", Status::loading(), std::nullopt, "Loading\u2026",
                 "Moonshine v2 Medium \u2014 loading\u2026"},
        TextCase{"notDownloadedSized", Status::notDownloaded(), "269.1 MB",
                 "Not downloaded \u00B7 269.1 MB",
                 "Moonshine v2 Medium \u2014 not downloaded (269.1 MB)"},
        TextCase{"notDownloadedUnsized", Status::notDownloaded(), std::nullopt, "Not downloaded",
                 "Moonshine v2 Medium \u2014 not downloaded"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(ModelAvailability, ProgressOnlyWhileDownloadingWithKnownProgress) {
    const ModelAvailability unknown{"M", Status::downloading(std::nullopt), std::nullopt};
    EXPECT_EQ(unknown.progressText(), std::nullopt);
    EXPECT_EQ(unknown.progress(), std::nullopt);
    EXPECT_TRUE(unknown.isBusy());

    const ModelAvailability over{"M", Status::downloading(1.7), std::nullopt};
    EXPECT_EQ(over.progress(), 1.0);
    const ModelAvailability under{"M", Status::downloading(-0.2), std::nullopt};
    EXPECT_EQ(under.progress(), 0.0);
    const ModelAvailability ready{"M", Status::ready(), std::nullopt};
    EXPECT_EQ(ready.progress(), std::nullopt);
    EXPECT_EQ(ready.progressText(), std::nullopt);
}

TEST(ModelAvailability, Flags) {
    struct Row {
        Status status;
        bool ready, busy, canDownload;
        std::optional<std::string> reason;
    };
    for (const auto& r : {
             Row{Status::downloading(0.3), false, true, false, std::nullopt},
             Row{Status::loading(), false, true, false, std::nullopt},
             Row{Status::ready(), true, false, false, std::nullopt},
             Row{Status::failed("x"), false, false, true, "x"},
             Row{Status::needsRepair("y"), false, false, true, "y"},
             Row{Status::notDownloaded(), false, false, true, std::nullopt},
             Row{Status::unavailable("z"), false, false, false, "z"},
         }) {
        const ModelAvailability a{"M", r.status, std::nullopt};
        EXPECT_EQ(a.isReady(), r.ready) << a.statusLabel();
        EXPECT_EQ(a.isBusy(), r.busy) << a.statusLabel();
        EXPECT_EQ(a.canDownload(), r.canDownload) << a.statusLabel();
        EXPECT_EQ(a.reason(), r.reason) << a.statusLabel();
    }
}

TEST(ModelAvailability, EqualityComparesPayloadsExactly) {
    EXPECT_NE(Status::downloading(0.5), Status::downloading(0.5000001));
    EXPECT_EQ(Status::downloading(std::nullopt), Status::downloading(std::nullopt));
    EXPECT_NE(Status::downloading(std::nullopt), Status::downloading(0.0));
    EXPECT_NE(Status::failed("a"), Status::needsRepair("a"));
    EXPECT_NE(Status::failed("a"), Status::failed("b"));
    const ModelAvailability a{"M", Status::ready(), std::nullopt};
    EXPECT_NE(a, (ModelAvailability{"M", Status::ready(), "1 MB"}));
    EXPECT_NE(a, (ModelAvailability{"N", Status::ready(), std::nullopt}));
    EXPECT_EQ(a, (ModelAvailability{"M", Status::ready(), std::nullopt}));
}

TEST(ModelAvailabilityStatus, FromLifecycle) {
    struct Row {
        Lifecycle lifecycle;
        bool supported, installed;
        Status expected;
    };
    for (const auto& r : {
             Row{Lifecycle::failed("net"), false, false, Status::unavailable("too little memory")},
             Row{Lifecycle::ready(), false, true, Status::unavailable("too little memory")},
             Row{Lifecycle::downloading(0.25), true, false, Status::downloading(0.25)},
             Row{Lifecycle::downloading(std::nullopt), true, false,
                 Status::downloading(std::nullopt)},
             Row{Lifecycle::failed("net"), true, false, Status::failed("net")},
             Row{Lifecycle::idle(), true, true, Status::ready()},
             Row{Lifecycle::idle(), true, false, Status::notDownloaded()},
             Row{Lifecycle::loading(), true, true, Status::loading()},
             Row{Lifecycle::ready(), true, false, Status::ready()},
         }) {
        EXPECT_EQ(Status::fromLifecycle(r.lifecycle, r.supported, r.installed, "too little memory"),
                  r.expected);
    }
}

} // namespace
} // namespace orlune
