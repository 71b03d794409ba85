#pragma once

#include "Core/Async/Cancellation.hpp"
#include "Core/Async/Sleep.hpp"
#include "Core/Base/Duration.hpp"
#include "Core/Net/URLError.hpp"
#include "Core/Services/HTTPTransport.hpp"

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orlune::testsupport {

// An HTTPTransport that plays back scripted answers, one per request, in virtual time, and
// records every request with the executor time it was sent at. A request beyond the script
// fails with URLError cannotConnectToHost.
class ScriptedTransport final : public HTTPTransport {
public:
    struct Step {
        Duration delay{};
        int status = 200;
        std::string body;
        std::optional<URLError::Code> failure;
    };
    static Step answer(int status, std::string body, Duration delay = {}) {
        return {delay, status, std::move(body), std::nullopt};
    }
    static Step fail(URLError::Code code, Duration delay = {}) { return {delay, 0, {}, code}; }

    struct Sent {
        URLRequest request;
        Executor::TimePoint at;
    };

    explicit ScriptedTransport(std::vector<Step> steps = {})
        : steps_(std::make_shared<std::deque<Step>>(steps.begin(), steps.end())) {}

    Task<Result> data(URLRequest request) override {
        sent_->push_back({request, currentExecutor().now()});
        Step step = Step{{}, 0, {}, URLError::Code::cannotConnectToHost};
        if (!steps_->empty()) {
            step = std::move(steps_->front());
            steps_->pop_front();
        }
        return play(std::move(request), std::move(step));
    }

    const std::vector<Sent>& sent() const { return *sent_; }

private:
    static Task<Result> play(URLRequest request, Step step) {
        if (step.delay > Duration{}) {
            // A cancelled request fails as the real transport's does.
            co_await sleepFor(step.delay);
        }
        if (step.failure) {
            throw URLError(*step.failure);
        }
        Result result{std::vector<std::uint8_t>(step.body.begin(), step.body.end()),
                      HTTPURLResponse{request.url, step.status, {}}};
        co_return result;
    }

    std::shared_ptr<std::deque<Step>> steps_;
    std::shared_ptr<std::vector<Sent>> sent_ = std::make_shared<std::vector<Sent>>();
};

} // namespace orlune::testsupport
