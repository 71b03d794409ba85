#pragma once

#include "Core/Records/Note.hpp"

#include <optional>
#include <variant>

namespace orlune {

// What to do with the local note when a server record arrives.
class NoteMergeDecision {
public:
    // Save `merged` in place of the local note; save the conflict copy when present.
    struct ApplyRemote {
        Note merged;
        std::optional<Note> conflictCopy;
        bool operator==(const ApplyRemote&) const = default;
    };
    // Keep the local note; its pending change is pushed over the server version.
    struct KeepLocal {
        std::optional<Note> conflictCopy;
        bool operator==(const KeepLocal&) const = default;
    };
    struct DeleteLocal {
        std::optional<Note> conflictCopy;
        bool operator==(const DeleteLocal&) const = default;
    };
    struct Ignore {
        bool operator==(const Ignore&) const = default;
    };
    using Value = std::variant<ApplyRemote, KeepLocal, DeleteLocal, Ignore>;

    static NoteMergeDecision applyRemote(Note merged, std::optional<Note> copy) {
        return NoteMergeDecision(ApplyRemote{std::move(merged), std::move(copy)});
    }
    static NoteMergeDecision keepLocal(std::optional<Note> copy) {
        return NoteMergeDecision(KeepLocal{std::move(copy)});
    }
    static NoteMergeDecision deleteLocal(std::optional<Note> copy) {
        return NoteMergeDecision(DeleteLocal{std::move(copy)});
    }
    static NoteMergeDecision ignore() { return NoteMergeDecision(Ignore{}); }

    const Value& value() const { return value_; }
    // The copy the case carries; none for ignore.
    std::optional<Note> conflictCopy() const;

    bool operator==(const NoteMergeDecision&) const = default;

private:
    explicit NoteMergeDecision(Value value)
        : value_(std::move(value)) {}
    Value value_;
};

inline std::optional<Note> NoteMergeDecision::conflictCopy() const {
    return std::visit(
        [](const auto& v) -> std::optional<Note> {
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, Ignore>) {
                return std::nullopt;
            } else {
                return v.conflictCopy;
            }
        },
        value_);
}

} // namespace orlune
