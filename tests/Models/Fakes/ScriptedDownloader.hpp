#pragma once

#include "Core/Async/Sleep.hpp"
#include "Core/Base/Duration.hpp"
#include "Models/Download/ModelRepositoryDownloading.hpp"
#include "tests/Cleanup/Fakes/ScriptedGenerator.hpp"
#include "tests/Support/Models/ModelFixtures.hpp"

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orlune::testsupport {

// A downloader that plays back scripted downloads in the executor's (virtual) time: progress
// reports, then a failure or a healthy model written into the folder with its record. A
// download beyond the script succeeds at once.
class ScriptedDownloader final : public ModelRepositoryDownloading {
public:
    struct Step {
        std::vector<double> progress;
        // Waited before each progress report (and once when there is none).
        Duration gap{};
        std::optional<std::string> error;
    };

    ScriptedDownloader(ModelCacheLayout layout, std::vector<Step> steps = {})
        : layout_(std::move(layout))
        , steps_(steps.begin(), steps.end()) {}

    void script(Step step) { steps_.push_back(std::move(step)); }
    // The repository ids asked for, in order.
    const std::vector<std::string>& calls() const { return *calls_; }
    // How many downloads ended by a cancellation.
    int cancelled() const { return *cancelled_; }

    const ModelCacheLayout& layout() const override { return layout_; }

    Task<void> download(std::string repoID, Progress onProgress) override {
        calls_->push_back(repoID);
        Step step;
        if (!steps_.empty()) {
            step = std::move(steps_.front());
            steps_.pop_front();
        }
        return play(layout_, std::move(repoID), std::move(step), std::move(onProgress), cancelled_);
    }

private:
    static Task<void> play(ModelCacheLayout layout, std::string repoID, Step step,
                           Progress onProgress, std::shared_ptr<int> cancelled) {
        try {
            if (step.progress.empty() && step.gap > Duration{}) {
                co_await sleepFor(step.gap);
            }
            for (const double fraction : step.progress) {
                if (step.gap > Duration{}) {
                    co_await sleepFor(step.gap);
                }
                onProgress(fraction);
            }
        } catch (const Cancelled&) {
            ++*cancelled;
            throw;
        }
        if (step.error) {
            throw ScriptedError(*step.error, *step.error);
        }
        writeModel(layout, repoID, healthyModelFiles());
    }

    ModelCacheLayout layout_;
    std::deque<Step> steps_;
    std::shared_ptr<std::vector<std::string>> calls_ = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<int> cancelled_ = std::make_shared<int>(0);
};

} // namespace orlune::testsupport
