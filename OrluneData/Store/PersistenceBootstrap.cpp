#include "OrluneData/Store/PersistenceBootstrap.hpp"

#include <stdexcept>

namespace orlune {

namespace {

// A factory that hands back no store has failed as surely as one that throws.
std::shared_ptr<DictationStore> attempt(const PersistenceBootstrap::MakeStore& make) {
    auto store = make();
    if (!store) {
        throw std::runtime_error("the store factory made no store");
    }
    return store;
}

} // namespace

PersistenceBootstrap::PersistenceBootstrap(const MakeStore& makePrimary,
                                           const MakeStore& makeWithoutSync,
                                           const MakeStore& makeFallback,
                                           const ReportFailure& reportFailure) {
    try {
        store = attempt(makePrimary);
        outcome = Outcome::healthy;
        return;
    } catch (...) {
        reportFailure(std::current_exception());
    }
    if (makeWithoutSync) {
        try {
            store = attempt(makeWithoutSync);
            outcome = Outcome::syncUnavailable;
            return;
        } catch (...) {
            reportFailure(std::current_exception());
        }
    }
    store = makeFallback();
    outcome = Outcome::notPersisting;
}

} // namespace orlune
