#pragma once

#include "Core/Async/ManualExecutor.hpp"
#include "Core/Log/LogCapture.hpp"
#include "tests/OrluneFeatures/Fakes/HeldDictationStore.hpp"
#include "tests/OrluneFeatures/Fakes/LibraryFakes.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace orlune::librarytest {

// The executor, a held store, a clock and a log capture for the tests of one library model.
// Whatever a test leaves held or scheduled is released and run out before the executor goes.
class LibraryTest : public ::testing::Test {
protected:
    void TearDown() override {
        store->stopHolding();
        store->releaseAll();
        executor.runUntilIdle();
        executor.advanceBy(std::chrono::hours(1));
        store->releaseAll();
        executor.runUntilIdle();
    }

    // Runs `task` until idle and yields its value.
    template <class T>
    T await(Task<T> task) {
        return run(executor, std::move(task));
    }
    // Starts `task` and returns its handle without running anything.
    template <class T>
    Handle<T> start(Task<T> task) {
        return spawn(executor, std::move(task));
    }
    void idle() { executor.runUntilIdle(); }

    // Puts records into the store underneath, bypassing the gate.
    template <class T>
    void seed(Task<T> task) {
        run(executor, std::move(task));
    }

    ManualExecutor executor;
    std::shared_ptr<HeldDictationStore> store = std::make_shared<HeldDictationStore>();
    std::shared_ptr<FixedClock> clock = std::make_shared<FixedClock>();
    LogCapture logs;
};

// Counts the announcements of one property of an observable model.
class Announcements {
public:
    template <class Model, class Property>
    Announcements(const Model& model, Property property)
        : subscription_(model.observe(property, [this] { ++count_; })) {}
    Announcements(const Announcements&) = delete;
    Announcements& operator=(const Announcements&) = delete;
    int count() const { return count_; }

private:
    int count_ = 0;
    Subscription subscription_;
};

} // namespace orlune::librarytest
