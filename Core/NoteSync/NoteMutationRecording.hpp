#pragma once

#include "Core/Async/Task.hpp"
#include "Core/Base/Uuid.hpp"
#include "Core/Records/Note.hpp"

#include <functional>
#include <optional>

namespace orlune {

// Journals a local note change around the store write that makes it.
class NoteMutationRecording {
public:
    // The store write; called once.
    using StoreOperation = std::function<Task<void>()>;

    virtual ~NoteMutationRecording() = default;

    // `previous` is the stored note `note` replaces (absent for a new note). Throws what the
    // operation throws.
    virtual Task<void> recordChange(Note note, std::optional<Note> previous,
                                    StoreOperation operation) = 0;
    virtual Task<void> recordDeletion(Uuid id, StoreOperation operation) = 0;
};

} // namespace orlune
