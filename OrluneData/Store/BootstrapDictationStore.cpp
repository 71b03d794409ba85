#include "OrluneData/Store/BootstrapDictationStore.hpp"

#include "Core/Log/OrluneLog.hpp"
#include "OrluneData/Store/DictationModelContainer.hpp"
#include "OrluneData/Store/InMemoryDictationStore.hpp"
#include "OrluneData/Store/SqliteDictationStore.hpp"

#include <exception>
#include <functional>
#include <optional>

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
    return PersistenceBootstrap(
        [open, cloudSync] { return open(cloudSync); }, withoutSync,
        [] { return std::make_shared<InMemoryDictationStore>(); },
        [](const std::exception_ptr& error) {
            OrluneLog::category("persistence").error(persistentStoreFailureMessage(error));
        });
}

} // namespace

std::string persistentStoreFailureMessage(const std::exception_ptr& error) {
    std::string message = "Persistent store init failed, using in-memory: ";
    if (!error) {
        return message + "unknown error";
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        message += e.what();
    } catch (...) {
        message += "unknown error";
    }
    return message;
}

PersistenceBootstrap bootstrapDictationStore(bool cloudSync, Executor& storeExecutor) {
    return bootstrap(cloudSync, storeExecutor, std::nullopt);
}

PersistenceBootstrap bootstrapDictationStore(bool cloudSync, Executor& storeExecutor,
                                             const std::filesystem::path& applicationSupport) {
    return bootstrap(cloudSync, storeExecutor, applicationSupport);
}

} // namespace orlune
