#include "OrluneData/Store/BootstrapDictationStore.hpp"

#include "Core/Errors/ErrorDescription.hpp"
#include "Core/Log/OrluneLog.hpp"
#include "Core/Paths/AppPaths.hpp"
#include "OrluneData/Store/DictationModelContainer.hpp"
#include "OrluneData/Store/InMemoryDictationStore.hpp"
#include "OrluneData/Store/SqliteDictationStore.hpp"

#include <exception>
#include <functional>
#include <optional>
#include <vector>

namespace orlune {

namespace {

PersistenceBootstrap bootstrap(bool cloudSync, Executor& executor,
                               const std::optional<std::filesystem::path>& folder) {
    const auto open = [&executor, folder](bool sync) -> std::shared_ptr<DictationStore> {
        SqliteDatabase db = folder ? DictationModelContainer::makePersistent(sync, *folder)
                                   : DictationModelContainer::makePersistent(sync);
        return std::make_shared<SqliteDictationStore>(std::move(db), executor);
    };
    PersistenceBootstrap::MakeStore withoutSync;
    if (cloudSync) {
        withoutSync = [open] { return open(false); };
    }
    // The words of a failure depend on what came of the next attempt, so the failures are
    // logged once the outcome is known.
    std::vector<std::exception_ptr> failures;
    // A library that opens but cannot be written (a read-only folder, file or disk) is still
    // read: its dictations show, and what this session adds waits in memory.
    bool readOnly = false;
    const auto fallback = [&executor, &readOnly, folder]() -> std::shared_ptr<DictationStore> {
        try {
            const std::filesystem::path support = folder ? *folder : AppPaths::applicationSupport();
            auto store = std::make_shared<SqliteDictationStore>(
                DictationModelContainer::openReadOnly(support), executor);
            readOnly = true;
            return store;
        } catch (const std::exception&) {
            return std::make_shared<InMemoryDictationStore>();
        }
    };
    PersistenceBootstrap result(
        [open, cloudSync] { return open(cloudSync); }, withoutSync, fallback,
        [&failures](const std::exception_ptr& error) { failures.push_back(error); });
    const Logger& log = OrluneLog::category("persistence");
    for (std::size_t i = 0; i < failures.size(); ++i) {
        const bool storeStillPersists =
            result.outcome == PersistenceBootstrap::Outcome::syncUnavailable && i == 0;
        log.error(storeStillPersists ? syncUnavailableMessage(failures[i])
                  : readOnly         ? readOnlyStoreMessage(failures[i])
                                     : persistentStoreFailureMessage(failures[i]));
    }
    return result;
}

std::string describedFailure(const std::string& message, const std::exception_ptr& error) {
    return message + errorDescription(error, kUnknownErrorReason);
}

} // namespace

std::string persistentStoreFailureMessage(const std::exception_ptr& error) {
    return describedFailure("Persistent store init failed, using in-memory: ", error);
}

std::string readOnlyStoreMessage(const std::exception_ptr& error) {
    return describedFailure("Persistent store cannot be written, opened read-only with new "
                            "changes kept in memory: ",
                            error);
}

std::string syncUnavailableMessage(const std::exception_ptr& error) {
    return describedFailure("Cloud sync unavailable, using the local store without it: ", error);
}

PersistenceBootstrap bootstrapDictationStore(bool cloudSync, Executor& storeExecutor) {
    return bootstrap(cloudSync, storeExecutor, std::nullopt);
}

PersistenceBootstrap bootstrapDictationStore(bool cloudSync, Executor& storeExecutor,
                                             const std::filesystem::path& applicationSupport) {
    return bootstrap(cloudSync, storeExecutor, applicationSupport);
}

} // namespace orlune
