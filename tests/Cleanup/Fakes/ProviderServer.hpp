#pragma once

#include "Core/Net/PrivateHTTPTransport.hpp"
#include "Core/Net/URL.hpp"
#include "Core/Services/HTTPTransport.hpp"
#include "tests/Support/Net/LoopbackHTTPServer.hpp"

#include <deque>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace orlune::testsupport {

// A provider fake on the loopback interface: it answers every POST with the next scripted
// status and body (the last one again when the script runs out) and records what it received.
class ProviderServer {
public:
    struct Answer {
        int status = 200;
        std::string body;
    };
    struct Received {
        std::string method;
        // Path and query as sent ("/v1/chat/completions", "/openai/…?api-version=…").
        std::string target;
        httplib::Headers headers;
        std::string body;

        std::optional<std::string> header(const std::string& name) const {
            const auto it = headers.find(name);
            return it == headers.end() ? std::nullopt : std::optional(it->second);
        }
        // The body as unordered JSON, for comparing with a golden body whatever the key order.
        nlohmann::json json() const { return nlohmann::json::parse(body); }
    };

    explicit ProviderServer(std::vector<Answer> answers)
        : answers_(answers.begin(), answers.end())
        , server_([this](httplib::Server& s) {
            s.Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
                const std::lock_guard lock(mutex_);
                received_.push_back({req.method, req.target, req.headers, req.body});
                const Answer answer = answers_.size() > 1 ? answers_.front() : answers_.back();
                if (answers_.size() > 1) {
                    answers_.pop_front();
                }
                res.status = answer.status;
                res.set_content(answer.body, "application/json");
            });
        }) {}

    std::vector<Received> received() const {
        const std::lock_guard lock(mutex_);
        return received_;
    }
    // "http://127.0.0.1:<port>" + path.
    std::string url(std::string_view path = "") const { return server_.url(path); }

private:
    mutable std::mutex mutex_;
    std::deque<Answer> answers_;
    std::vector<Received> received_;
    LoopbackHTTPServer server_;
};

// The real libcurl transport, aimed at a loopback fake: every request keeps its path and query
// but goes to `base` ("http://127.0.0.1:<port>"), so the hosted providers' https endpoints can
// be exercised end to end. Records the URL each request was meant for.
class LoopbackTransport final : public HTTPTransport {
public:
    explicit LoopbackTransport(std::string base)
        : base_(std::move(base)) {}

    Task<Result> data(URLRequest request) override {
        intended_->push_back(request.url);
        const auto parts = request.url.components();
        std::string target = base_ + parts.path;
        if (parts.query) {
            target += "?" + *parts.query;
        }
        request.url = *URL::parse(target);
        return forward(transport_, std::move(request));
    }

    // The URLs the requests were built for, in order.
    const std::vector<URL>& intended() const { return *intended_; }

private:
    static Task<Result> forward(std::shared_ptr<PrivateHTTPTransport> transport,
                                URLRequest request) {
        co_return co_await transport->data(std::move(request));
    }

    std::string base_;
    std::shared_ptr<PrivateHTTPTransport> transport_ = std::make_shared<PrivateHTTPTransport>();
    std::shared_ptr<std::vector<URL>> intended_ = std::make_shared<std::vector<URL>>();
};

} // namespace orlune::testsupport
