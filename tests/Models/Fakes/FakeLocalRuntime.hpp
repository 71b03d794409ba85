#pragma once

#include "Core/Async/Cancellation.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/Sleep.hpp"
#include "Core/Async/Stream.hpp"
#include "Core/Base/Duration.hpp"
#include "Models/Runtime/LocalLanguageModelRuntime.hpp"
#include "tests/Cleanup/Fakes/ScriptedGenerator.hpp"

#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orlune::testsupport {

// A local runtime that plays back scripted loads and answers in the executor's (virtual) time
// and records what it was asked. A load beyond the script succeeds at once; an answer beyond
// the script is a single "<<<CLEAN>>>ok<<<END>>>" piece.
class FakeLocalRuntime final : public LocalLanguageModelRuntime {
public:
    struct LoadStep {
        Duration delay{};
        // Fails the load with this description (a ScriptedError).
        std::optional<std::string> error;
        // The load runs to its end even when its caller is cancelled meanwhile.
        bool ignoresCancellation = false;
    };
    struct Answer {
        std::vector<std::string> pieces;
        // Waited before each piece.
        Duration gap{};
        // After the pieces: fail the stream with this description.
        std::optional<std::string> error;
        // After the pieces: never finish (only a stop ends it).
        bool hang = false;
    };
    struct Generation {
        std::string prompt;
        LocalGenerationParameters parameters;
    };
    struct Record {
        std::vector<std::filesystem::path> loads;
        std::vector<Generation> generations;
        int cacheClears = 0;
        int liveContainers = 0;
        int piecesProduced = 0;
        int streamsStopped = 0;
    };

    class Container final : public LocalModelContainer {
    public:
        Container(std::filesystem::path folder, std::shared_ptr<Record> record)
            : folder_(std::move(folder))
            , record_(std::move(record)) {
            ++record_->liveContainers;
        }
        ~Container() override { --record_->liveContainers; }
        const std::filesystem::path& folder() const override { return folder_; }

    private:
        std::filesystem::path folder_;
        std::shared_ptr<Record> record_;
    };

    explicit FakeLocalRuntime(std::vector<LoadStep> loads = {}, std::vector<Answer> answers = {})
        : loads_(loads.begin(), loads.end())
        , answers_(answers.begin(), answers.end()) {}

    void scriptLoad(LoadStep step) { loads_.push_back(std::move(step)); }
    void scriptAnswer(Answer answer) { answers_.push_back(std::move(answer)); }
    void setUnavailable(std::string reason) { unavailableReason_ = std::move(reason); }

    const Record& record() const { return *record_; }

    Availability availability() const override {
        if (unavailableReason_) {
            return Availability::unavailable(*unavailableReason_);
        }
        return Availability::ready();
    }

    Task<std::shared_ptr<LocalModelContainer>> load(std::filesystem::path folder,
                                                    LoadProgress onProgress) override {
        record_->loads.push_back(folder);
        LoadStep step;
        if (!loads_.empty()) {
            step = std::move(loads_.front());
            loads_.pop_front();
        }
        return play(std::move(folder), std::move(step), std::move(onProgress), record_);
    }

    Stream<std::string> generate(std::shared_ptr<LocalModelContainer>, std::string prompt,
                                 LocalGenerationParameters parameters) override {
        record_->generations.push_back({std::move(prompt), parameters});
        Answer answer{{"<<<CLEAN>>>ok<<<END>>>"}, {}, std::nullopt, false};
        if (!answers_.empty()) {
            answer = std::move(answers_.front());
            answers_.pop_front();
        }
        auto [stream, continuation] = Stream<std::string>::make();
        auto producer = std::make_shared<Handle<void>>();
        continuation.onTermination([record = record_, producer](StreamTermination why) {
            if (why == StreamTermination::cancelled) {
                ++record->streamsStopped;
                producer->cancel();
            }
        });
        *producer = spawn(currentExecutor(), produce(continuation, std::move(answer), record_));
        return std::move(stream);
    }

    void clearCache() override { ++record_->cacheClears; }

private:
    static Task<std::shared_ptr<LocalModelContainer>> play(std::filesystem::path folder,
                                                           LoadStep step, LoadProgress onProgress,
                                                           std::shared_ptr<Record> record) {
        if (step.ignoresCancellation) {
            // A Handle await is not woken by the caller's cancellation.
            const Handle<void> wait = spawn(currentExecutor(), pause(step.delay));
            co_await wait;
        } else if (step.delay > Duration{}) {
            co_await sleepFor(step.delay);
        }
        if (onProgress) {
            onProgress(1.0);
        }
        if (step.error) {
            throw ScriptedError(*step.error, *step.error);
        }
        co_return std::make_shared<Container>(std::move(folder), std::move(record));
    }

    static Task<void> pause(Duration delay) { co_await sleepFor(delay); }

    static Task<void> produce(Continuation<std::string> out, Answer answer,
                              std::shared_ptr<Record> record) {
        for (const std::string& piece : answer.pieces) {
            if (answer.gap > Duration{}) {
                co_await sleepFor(answer.gap);
            }
            if (out.yield(piece) == YieldResult::terminated) {
                co_return;
            }
            ++record->piecesProduced;
        }
        if (answer.hang) {
            co_await sleepFor(Duration::seconds(86'400));
        }
        if (answer.error) {
            out.finish(std::make_exception_ptr(ScriptedError(*answer.error, *answer.error)));
        } else {
            out.finish();
        }
    }

    std::deque<LoadStep> loads_;
    std::deque<Answer> answers_;
    std::optional<std::string> unavailableReason_;
    std::shared_ptr<Record> record_ = std::make_shared<Record>();
};

} // namespace orlune::testsupport
