#pragma once

#include "Core/Async/CompletionSource.hpp"
#include "Core/Errors/OrluneError.hpp"
#include "OrluneSpeech/System/SystemSpeechRuntime.hpp"

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <set>

namespace orlune::testsupport {

// An analyzer that hands out prepared results, one list per analyze call (nothing once they
// run out), and `finishResults` at the end.
class ScriptedAnalyzer final : public SpeechAnalyzer {
public:
    ScriptedAnalyzer(std::deque<std::vector<SpeechAnalyzerResult>> perCall,
                     std::vector<SpeechAnalyzerResult> finishResults,
                     std::shared_ptr<std::atomic<int>> calls)
        : perCall_(std::move(perCall))
        , finish_(std::move(finishResults))
        , calls_(std::move(calls)) {}

    std::vector<SpeechAnalyzerResult> analyze(std::span<const std::int16_t>) override {
        ++*calls_;
        if (perCall_.empty()) {
            return {};
        }
        auto results = std::move(perCall_.front());
        perCall_.pop_front();
        return results;
    }
    std::vector<SpeechAnalyzerResult> finish() override { return std::exchange(finish_, {}); }

private:
    std::deque<std::vector<SpeechAnalyzerResult>> perCall_;
    std::vector<SpeechAnalyzerResult> finish_;
    std::shared_ptr<std::atomic<int>> calls_;
};

// A runtime whose answers the test sets. `ensureAssets` can be held open by a gate, and
// records the locales it was asked for.
class FakeSystemSpeechRuntime final : public SystemSpeechRuntime {
public:
    std::optional<std::string> unavailable;
    std::set<std::string> supported{"en-US"};
    std::set<std::string> installed{"en-US"};
    std::exception_ptr assetsError;
    std::optional<CompletionSource<void>> gate;
    std::deque<std::vector<SpeechAnalyzerResult>> perCall;
    std::vector<SpeechAnalyzerResult> finishResults;
    // Analyze calls of every analyzer made so far.
    std::shared_ptr<std::atomic<int>> analyzeCalls = std::make_shared<std::atomic<int>>(0);

    mutable std::mutex lock;
    mutable std::vector<std::string> ensured;

    std::optional<std::string> unavailableReason() const override { return unavailable; }
    std::optional<std::string> supportedLocale(const std::string& identifier) const override {
        if (supported.count(identifier) != 0) {
            return identifier;
        }
        return std::nullopt;
    }
    bool assetsInstalled(const std::string& locale) const override {
        return installed.count(locale) != 0;
    }
    Task<void> ensureAssets(std::string locale) const override {
        {
            std::lock_guard guard(lock);
            ensured.push_back(locale);
        }
        return wait(gate, assetsError);
    }
    // Analyzers made so far, and what runs as each is made (on the take's thread).
    mutable std::atomic<int> analyzersMade{0};
    std::function<void()> onMakeAnalyzer;

    std::unique_ptr<SpeechAnalyzer> makeAnalyzer(const std::string&, bool) const override {
        ++analyzersMade;
        if (onMakeAnalyzer) {
            onMakeAnalyzer();
        }
        return std::make_unique<ScriptedAnalyzer>(perCall, finishResults, analyzeCalls);
    }

    std::vector<std::string> ensuredLocales() const {
        std::lock_guard guard(lock);
        return ensured;
    }

private:
    static Task<void> wait(std::optional<CompletionSource<void>> gate, std::exception_ptr error) {
        if (gate) {
            co_await gate->completion();
        }
        if (error) {
            std::rethrow_exception(error);
        }
    }
};

} // namespace orlune::testsupport
