#pragma once

#include "Core/Async/Executor.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/ObservationRegistrar.hpp"
#include "Core/Async/Task.hpp"
#include "Core/Errors/ErrorDescription.hpp"
#include "Core/Log/Logger.hpp"
#include "Core/Log/OrluneLog.hpp"
#include "OrluneFeatures/Library/DeletionKey.hpp"
#include "OrluneFeatures/Library/ListChange.hpp"
#include "OrluneFeatures/Library/RecordLookup.hpp"
#include "OrluneFeatures/Library/WriteChain.hpp"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orlune {

// The state and the common steps every library list model is made of: the list as the store
// last returned it, the user-facing sentence of the last failed write, one undo record of the
// last deletion with the key of that deletion, the write chain, the guarded write and the
// reload. A model owns one and forwards to it; `Property` is the model's own property enum and
// must name `lastErrorMessage`, `lastDeleted` and `pendingWork`. Main thread only.
//
// Every write of a model's list goes to the store first. A write of one record then puts what
// the store holds for it into the list in place (updateInList); any other write ends with
// load(). A change that brings an equal list announces nothing.
template <class Record, class Undo, class Property>
class ListModelCore {
public:
    struct Setup {
        // The property of the list itself.
        Property listProperty;
        // The log category ("History", "Notes", ...).
        std::string_view category;
        // The fetch's name in the failure log line ("allDictations", ...).
        std::string_view fetchLabel;
    };

    // `observation` is the owning model's registrar, which outlives this core.
    ListModelCore(ObservationRegistrar<Property>& observation, Setup setup, Executor& main)
        : observation_(&observation)
        , listProperty_(setup.listProperty)
        , log_(OrluneLog::category(setup.category))
        , fetchLabel_(setup.fetchLabel)
        , main_(&main)
        , chain_(main, log_,
                 [registrar = &observation] { registrar->notify(Property::pendingWork); }) {}
    ListModelCore(const ListModelCore&) = delete;
    ListModelCore& operator=(const ListModelCore&) = delete;

    const std::vector<Record>& list() const { return list_; }
    // Where the record `id` is in the list; none when it is not listed. The ids are kept apart
    // from the records, so a long list is searched without reading its records.
    std::optional<std::size_t> indexOf(const Uuid& id) const {
        const auto found = std::find(ids_.begin(), ids_.end(), id);
        if (found == ids_.end()) {
            return std::nullopt;
        }
        return static_cast<std::size_t>(found - ids_.begin());
    }
    // The last change of the list; read it while the change is announced.
    const ListChange& lastChange() const { return lastChange_; }
    // Announces only a list that differs from the one held. Returns whether it did. The
    // assignment hook runs after every assignment, equal or not.
    bool setList(std::vector<Record> list) {
        if (list == list_) {
            if (onListAssigned_) {
                onListAssigned_();
            }
            return false;
        }
        list_ = std::move(list);
        ids_.clear();
        ids_.reserve(list_.size());
        for (const Record& record : list_) {
            ids_.push_back(recordID(record));
        }
        lastChange_ = ListChange{};
        if (onListAssigned_) {
            onListAssigned_();
        }
        observation_->notify(listProperty_);
        return true;
    }
    // What the store now holds for the listed record `id`: the record put in its place, or,
    // for none, the record taken out of the list. Announces a change as setList does (the
    // assignment hook included). The caller keeps the order: the record's sort keys must not
    // have changed. Returns false, changing nothing, when `id` is not listed (reload then).
    bool updateInList(const Uuid& id, std::optional<Record> stored) {
        const std::optional<std::size_t> found = indexOf(id);
        if (!found) {
            return false;
        }
        const std::size_t index = *found;
        const auto listed = list_.begin() + static_cast<std::ptrdiff_t>(index);
        bool changed = true;
        if (!stored) {
            list_.erase(listed);
            ids_.erase(ids_.begin() + static_cast<std::ptrdiff_t>(index));
            lastChange_ = ListChange{ListChange::Kind::removed, index};
        } else if (*listed == *stored) {
            changed = false;
        } else {
            *listed = std::move(*stored);
            lastChange_ = ListChange{ListChange::Kind::replaced, index};
        }
        if (onListAssigned_) {
            onListAssigned_();
        }
        if (changed) {
            observation_->notify(listProperty_);
        }
        return true;
    }
    // Puts `record`, which the list does not hold, at `index` (the caller keeps the order) and
    // announces it as setList does.
    void insertInList(std::size_t index, Record record) {
        index = std::min(index, list_.size());
        ids_.insert(ids_.begin() + static_cast<std::ptrdiff_t>(index), recordID(record));
        list_.insert(list_.begin() + static_cast<std::ptrdiff_t>(index), std::move(record));
        lastChange_ = ListChange{ListChange::Kind::inserted, index};
        if (onListAssigned_) {
            onListAssigned_();
        }
        observation_->notify(listProperty_);
    }
    // Runs after every assignment of the list, before observers hear of a change.
    void setOnListAssigned(std::function<void()> hook) { onListAssigned_ = std::move(hook); }

    const std::optional<std::string>& lastErrorMessage() const { return lastErrorMessage_; }
    void setLastErrorMessage(std::optional<std::string> message) {
        if (message == lastErrorMessage_) {
            return;
        }
        lastErrorMessage_ = std::move(message);
        observation_->notify(Property::lastErrorMessage);
    }

    const std::optional<Undo>& lastDeleted() const { return lastDeleted_; }
    // The key of the deletion that lastDeleted() holds; none when it holds nothing.
    std::optional<DeletionKey> lastDeletedKey() const {
        return lastDeleted_ ? std::optional(lastDeletedKey_) : std::nullopt;
    }

    // Keeps the undo record of a deletion that succeeded, under a new key, and returns the
    // record it replaced (whose owner may now release what it kept for it).
    std::optional<Undo> recordDeletion(Undo record) {
        std::optional<Undo> replaced = std::exchange(lastDeleted_, std::move(record));
        lastDeletedKey_ = DeletionKey{++deletions_};
        observation_->notify(Property::lastDeleted);
        return replaced;
    }

    // Takes the undo record for an undo: lastDeleted() is none afterwards.
    std::optional<std::pair<Undo, DeletionKey>> takeLastDeleted() {
        if (!lastDeleted_) {
            return std::nullopt;
        }
        std::pair<Undo, DeletionKey> taken{std::move(*lastDeleted_), lastDeletedKey_};
        lastDeleted_.reset();
        observation_->notify(Property::lastDeleted);
        return taken;
    }

    // Puts back a record whose undo failed, unless another deletion took the place meanwhile.
    // Returns whether it did.
    bool restoreLastDeleted(Undo record, DeletionKey key) {
        if (lastDeleted_) {
            return false;
        }
        lastDeleted_ = std::move(record);
        lastDeletedKey_ = key;
        observation_->notify(Property::lastDeleted);
        return true;
    }

    // Forgets the undo record when it is the one of deletion `key`; a newer deletion's record
    // stays. Returns the record it dropped.
    std::optional<Undo> clearLastDeleted(DeletionKey key) {
        if (!lastDeleted_ || !(lastDeletedKey_ == key)) {
            return std::nullopt;
        }
        std::optional<Undo> dropped = std::exchange(lastDeleted_, std::nullopt);
        observation_->notify(Property::lastDeleted);
        return dropped;
    }

    const std::optional<Handle<void>>& pendingWork() const { return chain_.pendingWork(); }

    // Queues `operation` on the model's chain; `owner` (the model) is held until it has run.
    Handle<void> enqueue(std::shared_ptr<const void> owner, Task<void> operation) {
        return chain_.enqueue(std::move(owner), std::move(operation));
    }

    // The guarded write: runs `operation`; success clears lastErrorMessage, failure logs
    // "<label> failed: <description>" at error level and sets `sentence`. Returns whether the
    // operation succeeded; never throws. The caller keeps the model alive while awaiting.
    Task<bool> perform(std::string label, std::string sentence, Task<void> operation) {
        std::exception_ptr failure;
        try {
            co_await std::move(operation);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure) {
            setLastErrorMessage(std::nullopt);
            co_return true;
        }
        log_.error(label + " failed: " + errorDescription(failure));
        setLastErrorMessage(std::move(sentence));
        co_return false;
    }

    // Fetches the whole list now (outside the chain) and keeps it; a failure is logged as
    // "<fetchLabel> failed: <description>" and changes nothing else. The caller keeps the model
    // alive while awaiting.
    Task<void> load(Task<std::vector<Record>> fetch) {
        std::exception_ptr failure;
        std::vector<Record> fetched;
        try {
            fetched = co_await std::move(fetch);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            log_.error(std::string(fetchLabel_) + " failed: " + errorDescription(failure));
            co_return;
        }
        setList(std::move(fetched));
    }

    const Logger& log() const { return log_; }
    Executor& mainExecutor() const { return *main_; }

private:
    ObservationRegistrar<Property>* observation_;
    Property listProperty_;
    Logger log_;
    std::string_view fetchLabel_;
    Executor* main_;
    std::vector<Record> list_;
    // The records' ids, in the list's order.
    std::vector<Uuid> ids_;
    ListChange lastChange_;
    std::function<void()> onListAssigned_;
    std::optional<std::string> lastErrorMessage_;
    std::optional<Undo> lastDeleted_;
    DeletionKey lastDeletedKey_;
    std::uint64_t deletions_ = 0;
    WriteChain chain_;
};

} // namespace orlune
