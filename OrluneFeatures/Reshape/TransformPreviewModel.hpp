#pragma once

#include "Core/Async/Executor.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/ObservationRegistrar.hpp"
#include "Core/Async/Task.hpp"
#include "Core/Transforms/TextTransform.hpp"
#include "OrluneFeatures/Reshape/TransformPreviewState.hpp"
#include "OrluneFeatures/Reshape/Transforming.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orlune {

// Runs one reshape at a time for one surface and publishes where it stands. A start while a
// run is in flight is ignored; a retry runs the last transform again on the same source; a
// reset stops the run and returns to idle. Every run and every stop takes a new generation
// number, and an outcome is applied only under the number it started with, so the result of a
// run that was reset, stopped or overtaken is dropped.
//
// Main thread only; make it with std::make_shared. A running task holds the model.
class TransformPreviewModel : public std::enable_shared_from_this<TransformPreviewModel> {
public:
    enum class Property { state, source };

    // Ends a keep-alive.
    using EndKeepAlive = std::function<void()>;
    // Begins a keep-alive for a run: takes the callback to call (on the main thread) when the
    // platform is about to suspend the application, and returns the callback that ends it.
    using KeepAlive = std::function<EndKeepAlive(std::function<void()> onExpiry)>;

    static constexpr std::string_view backgroundExpiryMessage =
        "The system paused Orlune in the background before this finished. Nothing was changed; "
        "keep Orlune open and try again.";

    // The desktop's keep-alive: it never expires and ending it does nothing.
    static KeepAlive noKeepAlive();

    TransformPreviewModel(std::shared_ptr<Transforming> transformer, KeepAlive keepAlive,
                          Executor& main = Executor::main());
    TransformPreviewModel(const TransformPreviewModel&) = delete;
    TransformPreviewModel& operator=(const TransformPreviewModel&) = delete;

    Subscription observe(Property property, std::function<void()> observer) const {
        return observation_.observe(property, std::move(observer));
    }

    const TransformPreviewState& state() const { return state_; }
    // The text of the current or last run.
    const std::string& source() const { return source_; }
    // Anything but idle.
    bool isActive() const { return state_.kind() != TransformPreviewState::Kind::idle; }

    // Reshapes `text` unless a run is in flight (then nothing changes). An engine that is not
    // ready gives needsSetup and an invalid custom instruction gives failed, at once and
    // without a task.
    void start(TextTransform transform, std::string text);
    // Runs the state's transform again on the stored source; nothing while idle or running.
    void retry();
    // Stops any run (its outcome is dropped, its keep-alive ended) and returns to idle.
    void reset();

private:
    void run(const TextTransform& transform);
    void stopRun();
    void setState(TransformPreviewState state);
    void setSource(std::string source);
    void endKeepAlive();
    static void keepAliveExpired(const std::weak_ptr<TransformPreviewModel>& weak,
                                 std::uint64_t generation, const TextTransform& transform);
    static Task<void> runTask(std::shared_ptr<TransformPreviewModel> self,
                              std::shared_ptr<Transforming> transformer, TextTransform transform,
                              std::string source, std::uint64_t generation);

    ObservationRegistrar<Property> observation_;
    TransformPreviewState state_;
    std::string source_;
    std::shared_ptr<Transforming> transformer_;
    KeepAlive keepAlive_;
    Executor* main_;
    EndKeepAlive endKeepAlive_;
    std::optional<Handle<void>> task_;
    std::uint64_t generation_ = 0;
};

} // namespace orlune
