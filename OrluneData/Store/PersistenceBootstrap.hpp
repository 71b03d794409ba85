#pragma once

#include "Core/Services/DictationStore.hpp"

#include <exception>
#include <functional>
#include <memory>

namespace orlune {

// The store the application runs on and how it was obtained. Building one never fails: it tries
// the ways of making a store in a fixed order and ends on the fallback.
struct PersistenceBootstrap {
    enum class Outcome {
        // The first way worked (at launch: the persistent store opened as asked).
        healthy,
        // The first way failed and the one without cloud mirroring worked.
        syncUnavailable,
        // Every way that may fail failed; the fallback store serves (nothing outlives the run).
        notPersisting,
    };

    using MakeStore = std::function<std::shared_ptr<DictationStore>()>;
    using ReportFailure = std::function<void(const std::exception_ptr& error)>;

    // Runs makePrimary; on failure reports the error, then runs makeWithoutSync when it is given
    // (non-empty); on failure reports that error too and takes makeFallback, which must not
    // fail. reportFailure runs once per failed attempt, in order, before the next attempt.
    // Synchronous, on the caller's thread.
    PersistenceBootstrap(const MakeStore& makePrimary, const MakeStore& makeWithoutSync,
                         const MakeStore& makeFallback, const ReportFailure& reportFailure);

    std::shared_ptr<DictationStore> store;
    Outcome outcome = Outcome::healthy;

    // True exactly when outcome is notPersisting.
    bool persistenceDegraded() const { return outcome == Outcome::notPersisting; }
};

} // namespace orlune
