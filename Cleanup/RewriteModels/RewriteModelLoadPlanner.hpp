#pragma once

#include "Cleanup/ModelCache/ModelCacheHealth.hpp"
#include "Core/Async/Cancellation.hpp"
#include "Core/Async/Task.hpp"
#include "Core/Errors/LocalizedError.hpp"

#include <exception>
#include <functional>
#include <optional>
#include <string>

namespace orlune {

// Where one load of the on-device rewrite model takes it from: the local folder when it is
// healthy, else the model repository (a download), which alone reports download progress.
struct RewriteModelLoadPlanner {
    RewriteModelLoadPlanner() = delete;

    enum class Source { localCache, remoteRepository };

    struct Plan {
        Source source = Source::localCache;
        bool broadcastsDownloadProgress = false;

        bool operator==(const Plan&) const = default;
    };

    // The one failure of planning: the folder is not healthy and no download is allowed.
    class Failure : public std::exception, public LocalizedError {
    public:
        enum class Kind { localCacheUnavailable };

        static Failure localCacheUnavailable() { return Failure(Kind::localCacheUnavailable); }

        Kind kind() const { return kind_; }
        // "The saved model needs a download or repair. Open Settings to continue."
        std::optional<std::string> errorDescription() const override { return std::string(what()); }
        const char* what() const noexcept override;

        bool operator==(const Failure&) const = default;

    private:
        explicit Failure(Kind kind)
            : kind_(kind) {}
        Kind kind_;
    };

    // A healthy cache loads locally without progress; anything else loads from the repository
    // with progress. Pure.
    static Plan plan(ModelCacheHealth health);

    // Runs `local` for a healthy cache, else `remote` when `permitsDownload`, else throws
    // Failure::localCacheUnavailable. The chosen loader runs on the caller's task and its
    // failure passes through. Throws Cancelled, running no loader, when the caller is already
    // cancelled.
    template <class T>
    static Task<T> load(ModelCacheHealth health, bool permitsDownload,
                        std::function<Task<T>()> local, std::function<Task<T>()> remote) {
        checkCancellation();
        if (plan(health).source == Source::localCache) {
            co_return co_await local();
        }
        if (!permitsDownload) {
            throw Failure::localCacheUnavailable();
        }
        co_return co_await remote();
    }
};

} // namespace orlune
