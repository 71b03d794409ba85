#pragma once

#include "Core/Async/Cancellation.hpp"
#include "Core/Async/CompletionSource.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/ManualExecutor.hpp"
#include "Core/Async/Task.hpp"
#include "Core/Credentials/InMemorySecureCredentialStore.hpp"
#include "Core/Services/HTTPTransport.hpp"
#include "Core/Services/SecureCredentialStore.hpp"
#include "tests/Support/Settings/RecordingSettingsStore.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace orlune::onlinesettingstest {

// An in-memory secret store with switches that make it refuse writes or deletions (a locked
// keyring), and a record of the accounts written and read.
class SwitchableCredentialStore final : public SecureCredentialStore {
public:
    std::optional<std::string> read(const std::string& account) const override {
        reads.push_back(account);
        if (locked) {
            return std::nullopt;
        }
        return store_.read(account);
    }
    void write(const std::optional<std::string>& value, const std::string& account) override {
        (void)writeVerified(value, account);
    }
    bool writeVerified(const std::optional<std::string>& value,
                       const std::string& account) override {
        writes.push_back(account);
        const bool removal = !value || value->empty();
        if (locked || (removal ? refuseDeletes || refuseDeletesOf == account : refuseWrites)) {
            return false;
        }
        return store_.writeVerified(value, account);
    }
    Lookup lookup(const std::string& account) const override {
        if (locked) {
            return {Lookup::Status::unavailable, std::nullopt};
        }
        return SecureCredentialStore::lookup(account);
    }
    // Puts a value in without counting it as a write.
    void seed(const std::string& account, const std::string& value) {
        store_.write(value, account);
    }
    std::optional<std::string> peek(const std::string& account) const {
        return store_.read(account);
    }

    bool refuseWrites = false;
    bool refuseDeletes = false;
    // Refuses deleting this one account only.
    std::optional<std::string> refuseDeletesOf;
    // A missing or locked Secret Service: nothing reads, nothing writes.
    bool locked = false;
    mutable std::vector<std::string> reads;
    std::vector<std::string> writes;

private:
    InMemorySecureCredentialStore store_;
};

// A transport that never answers: every request waits until it is cancelled, which it counts.
class HangingTransport final : public HTTPTransport {
public:
    Task<Result> data(URLRequest request) override {
        requests->push_back(std::move(request));
        CompletionSource<Result> never;
        pending_.push_back(never);
        return wait(never.completion(), cancelled);
    }
    std::shared_ptr<std::vector<URLRequest>> requests = std::make_shared<std::vector<URLRequest>>();
    std::shared_ptr<std::atomic<int>> cancelled = std::make_shared<std::atomic<int>>(0);

private:
    static Task<Result> wait(Completion<Result> answer, std::shared_ptr<std::atomic<int>> count) {
        try {
            co_return co_await std::move(answer);
        } catch (const Cancelled&) {
            ++*count;
            throw;
        }
    }
    std::vector<CompletionSource<Result>> pending_;
};

// The main thread and the vaults' pool, both in virtual time, so a test can stop between a
// request to the vault and its answer.
struct Executors {
    ManualExecutor main;
    ManualExecutor pool;

    // Runs both until neither has work left.
    void settle() {
        while (main.runUntilIdle() + pool.runUntilIdle() > 0) {
        }
    }
    // Spawns on the main executor and settles.
    template <class T>
    Handle<T> start(Task<T> task) {
        Handle<T> handle = spawn(main, std::move(task));
        main.runUntilIdle();
        return handle;
    }
    template <class T>
    T finish(Task<T> task) {
        Handle<T> handle = spawn(main, std::move(task));
        settle();
        if (!handle.done()) {
            throw std::logic_error("the task did not finish");
        }
        return handle.take();
    }
};

// A settings object over a recording settings store, a switchable key store and a transport of
// type `Made` (held as a `Transport`), its vault on the pool. Each area's fixture derives from
// it and settles its own way at the end.
template <class Settings, class Transport, class Made = Transport>
struct SettingsFixture : ::testing::Test {
    Executors executors;
    std::shared_ptr<testsupport::RecordingSettingsStore> settings =
        std::make_shared<testsupport::RecordingSettingsStore>();
    std::shared_ptr<SwitchableCredentialStore> credentials =
        std::make_shared<SwitchableCredentialStore>();
    std::shared_ptr<Transport> transport = std::make_shared<Made>();

    std::shared_ptr<Settings> make() {
        return std::make_shared<Settings>(settings, credentials, transport, executors.pool);
    }
};

} // namespace orlune::onlinesettingstest
