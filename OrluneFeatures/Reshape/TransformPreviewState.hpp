#pragma once

#include "Core/Transforms/TextTransform.hpp"
#include "Core/Transforms/TransformAvailability.hpp"
#include "Core/Transforms/TransformResult.hpp"

#include <optional>
#include <string>
#include <variant>

namespace orlune {

// Where a reshape preview stands: nothing started, running, finished with a result, failed
// with a message for the user, or waiting for the user to set up an engine. Every case but
// idle carries the transform it is about. A plain value; equal when the cases and every
// payload are equal.
class TransformPreviewState {
public:
    enum class Kind { running, finished, failed, needsSetup, idle };

    struct Running {
        TextTransform transform;
        bool operator==(const Running&) const = default;
    };
    struct Finished {
        TextTransform transform;
        TransformResult result;
        bool operator==(const Finished&) const = default;
    };
    struct Failed {
        TextTransform transform;
        // Shown unchanged.
        std::string message;
        bool operator==(const Failed&) const = default;
    };
    struct NeedsSetup {
        TextTransform transform;
        TransformAvailability availability;
        bool operator==(const NeedsSetup&) const = default;
    };
    struct Idle {
        bool operator==(const Idle&) const = default;
    };
    using Value = std::variant<Running, Finished, Failed, NeedsSetup, Idle>;

    // Idle.
    TransformPreviewState() = default;
    static TransformPreviewState idle() { return TransformPreviewState(); }
    static TransformPreviewState running(TextTransform transform);
    static TransformPreviewState finished(TextTransform transform, TransformResult result);
    static TransformPreviewState failed(TextTransform transform, std::string message);
    static TransformPreviewState needsSetup(TextTransform transform,
                                            TransformAvailability availability);

    Kind kind() const;
    // The case's payload, for a switch over kind() or std::visit.
    const Value& value() const { return value_; }
    // The transform of every case but idle.
    std::optional<TextTransform> transform() const;
    bool isRunning() const { return kind() == Kind::running; }

    bool operator==(const TransformPreviewState&) const = default;

private:
    explicit TransformPreviewState(Value value)
        : value_(std::move(value)) {}
    Value value_ = Idle{};
};

} // namespace orlune
