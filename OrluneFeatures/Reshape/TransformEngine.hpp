#pragma once

#include "Core/Transforms/TransformAvailability.hpp"

#include <utility>
#include <variant>

namespace orlune {

// The engine that would run a reshape, ready to use, or why there is none.
template <class Engine>
class TransformEngine {
public:
    static TransformEngine ready(Engine engine) { return TransformEngine(std::move(engine)); }
    // `why` is needsTextEngine or needsImageProvider, with the message for the user.
    static TransformEngine unavailable(TransformAvailability why) {
        return TransformEngine(std::move(why));
    }

    bool isReady() const { return std::holds_alternative<Engine>(value_); }
    // The engine; nullptr when unavailable.
    const Engine* engine() const { return std::get_if<Engine>(&value_); }
    // ready() for a ready engine, else the reason.
    TransformAvailability availability() const {
        if (const auto* why = std::get_if<TransformAvailability>(&value_)) {
            return *why;
        }
        return TransformAvailability::ready();
    }

private:
    explicit TransformEngine(Engine engine)
        : value_(std::move(engine)) {}
    explicit TransformEngine(TransformAvailability why)
        : value_(std::move(why)) {}
    std::variant<Engine, TransformAvailability> value_;
};

} // namespace orlune
