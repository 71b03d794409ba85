#pragma once

#include "Core/Async/Executor.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/ObservationRegistrar.hpp"
#include "Core/Async/Subscription.hpp"
#include "Core/Async/Task.hpp"
#include "Core/Audio/TakeTranscripts.hpp"
#include "Core/Base/Duration.hpp"
#include "Core/Records/Dictation.hpp"
#include "Core/Services/DictationStore.hpp"

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace orlune {

// The takes whose save into the library failed (a full disk, a locked or read-only file) and
// wait among the store's pending changes (DictationStore::pendingChangeCount) for its next save
// that succeeds. Such a failure never costs a take: the take counts as done (its text is
// delivered and copied, the history lists it), and `notice` tells the user that it is not saved
// yet. While any waits, the store is asked to write what waits every kRetryInterval (the disk
// may have room again); any later save that succeeds writes them too. Once a take's record is
// written, the words kept beside its recording (TakeTranscripts) go. A library that keeps
// nothing this session (the in-memory or read-only fallback) lets takes wait in memory without
// retries or a notice: its banner says so already.
//
// Main executor only. Make it with `make`.
class UnsavedTakes : public std::enable_shared_from_this<UnsavedTakes> {
public:
    enum class Property { notice };

    static constexpr Duration kRetryInterval = Duration::seconds(15);

    struct Parts {
        std::shared_ptr<DictationStore> store;
        // May be absent: no words are kept then.
        std::shared_ptr<TakeTranscripts> transcripts;
        Executor* main = nullptr;
        // False for a library that keeps nothing this session.
        bool persists = true;
    };

    // What waits, for the user.
    struct Notice {
        std::size_t takes = 0;
        // Why the library could not be written, as the store said.
        std::string reason;

        // "This dictation isn't saved yet (…): it is kept and saved as soon as the library
        // can be written." and its plural.
        std::string text() const;
        bool operator==(const Notice&) const = default;
    };

    static std::shared_ptr<UnsavedTakes> make(Parts parts);
    UnsavedTakes(const UnsavedTakes&) = delete;
    UnsavedTakes& operator=(const UnsavedTakes&) = delete;
    ~UnsavedTakes();

    Subscription observe(Property property, std::function<void()> observer) const {
        return observation_.observe(property, std::move(observer));
    }

    // None while nothing waits (and always for a library that keeps nothing).
    const std::optional<Notice>& notice() const { return notice_; }

    // The save of the take `record` succeeded: its record is written, and so is whatever
    // waited before it.
    void saved(const Dictation& record);
    // The save of the take `record` failed with `error`. True when the store keeps it pending
    // (it waits here then); false when the store keeps nothing, so the take's save failed.
    bool failed(const Dictation& record, const std::exception_ptr& error);
    // Asks the store to write what waits now; the retry's step.
    Task<void> retryNow();

private:
    explicit UnsavedTakes(Parts parts);
    static Task<void> retryLoop(std::weak_ptr<UnsavedTakes> weak);
    static Task<void> retryStep(std::shared_ptr<UnsavedTakes> self);
    // Everything that waited is written.
    void allWritten();
    void publish(std::optional<Notice> notice);

    Parts parts_;
    std::set<Uuid> waiting_;
    std::string reason_;
    std::optional<Notice> notice_;
    std::optional<Handle<void>> retries_;
    ObservationRegistrar<Property> observation_;
};

} // namespace orlune
