#pragma once

#include "Core/Async/Executor.hpp"
#include "Core/Async/Handle.hpp"
#include "OrluneFeatures/Library/DeletionKey.hpp"

#include <functional>
#include <optional>

namespace orlune {

// The wait of an undo banner: while a deletion's record is offered, 4 seconds on the executor,
// then the record of that deletion, and only that one, is dropped. A newer deletion, the
// record going away or the owner going away end the wait early, and the drop is made then too;
// since it names its own deletion, it never takes a newer record with it.
class UndoOfferWait {
public:
    using Clear = std::function<void(DeletionKey)>;
    static constexpr int kSeconds = 4;

    UndoOfferWait() = default;
    ~UndoOfferWait();
    UndoOfferWait(const UndoOfferWait&) = delete;
    UndoOfferWait& operator=(const UndoOfferWait&) = delete;

    // Follows the model's current record: a new key starts a new wait (ending the old one), the
    // same key changes nothing, none ends the wait.
    void follow(std::optional<DeletionKey> key, Executor& executor, Clear clear);
    const std::optional<DeletionKey>& key() const { return key_; }
    bool isWaiting() const { return wait_.valid() && !wait_.done(); }

private:
    void end();

    std::optional<DeletionKey> key_;
    Handle<void> wait_;
};

} // namespace orlune
