#include "OrluneFeatures/Reshape/TransformPreviewModel.hpp"

#include "Core/Errors/ErrorDescription.hpp"
#include "Core/Transforms/TransformError.hpp"

#include <exception>
#include <utility>

namespace orlune {

TransformPreviewModel::KeepAlive TransformPreviewModel::noKeepAlive() {
    return [](std::function<void()>) -> EndKeepAlive { return [] {}; };
}

TransformPreviewModel::TransformPreviewModel(std::shared_ptr<Transforming> transformer,
                                             KeepAlive keepAlive, Executor& main)
    : transformer_(std::move(transformer))
    , keepAlive_(std::move(keepAlive))
    , main_(&main) {}

void TransformPreviewModel::setState(TransformPreviewState state) {
    if (state == state_) {
        return;
    }
    state_ = std::move(state);
    observation_.notify(Property::state);
}

void TransformPreviewModel::setSource(std::string source) {
    if (source == source_) {
        return;
    }
    source_ = std::move(source);
    observation_.notify(Property::source);
}

void TransformPreviewModel::start(TextTransform transform, std::string text) {
    if (state_.isRunning()) {
        return;
    }
    setSource(std::move(text));
    run(transform);
}

void TransformPreviewModel::retry() {
    if (state_.isRunning()) {
        return;
    }
    const std::optional<TextTransform> transform = state_.transform();
    if (!transform) {
        return;
    }
    run(*transform);
}

void TransformPreviewModel::reset() {
    stopRun();
    setState(TransformPreviewState::idle());
}

void TransformPreviewModel::endKeepAlive() {
    if (EndKeepAlive end = std::exchange(endKeepAlive_, nullptr)) {
        end();
    }
}

void TransformPreviewModel::run(const TextTransform& transform) {
    const TransformAvailability availability = transformer_->availability(transform);
    if (!availability.isReady()) {
        setState(TransformPreviewState::needsSetup(transform, availability));
        return;
    }
    if (!transform.isValid()) {
        setState(TransformPreviewState::failed(
            transform, TransformError::invalidRequest().errorDescription()));
        return;
    }
    const std::uint64_t generation = ++generation_;
    std::string source = source_;
    setState(TransformPreviewState::running(transform));
    endKeepAlive();
    if (keepAlive_) {
        std::weak_ptr<TransformPreviewModel> weak = weak_from_this();
        endKeepAlive_ = keepAlive_(
            [weak, generation, transform] { keepAliveExpired(weak, generation, transform); });
    }
    // A task stored earlier is let go, not cancelled: its outcome is stale by now.
    task_ = spawn(*main_, runTask(shared_from_this(), transformer_, transform, std::move(source),
                                  generation));
}

Task<void> TransformPreviewModel::runTask(std::shared_ptr<TransformPreviewModel> self,
                                          std::shared_ptr<Transforming> transformer,
                                          TextTransform transform, std::string source,
                                          std::uint64_t generation) {
    std::optional<TransformPreviewState> outcome;
    try {
        Task<TransformResult> reshape = transformer->transform(transform, std::move(source));
        TransformResult result = co_await std::move(reshape);
        outcome = TransformPreviewState::finished(transform, std::move(result));
    } catch (const TransformError& error) {
        if (error.kind() == TransformError::Kind::unavailable && error.availability()) {
            outcome = TransformPreviewState::needsSetup(transform, *error.availability());
        } else {
            outcome = TransformPreviewState::failed(transform, error.errorDescription());
        }
    } catch (...) {
        outcome = TransformPreviewState::failed(transform,
                                                userFacingDescription(std::current_exception()));
    }
    if (self->generation_ != generation) {
        // Reset, stopped or overtaken by a newer run: this outcome is dropped.
        co_return;
    }
    self->setState(std::move(*outcome));
    self->task_.reset();
    self->endKeepAlive();
}

void TransformPreviewModel::stopRun() {
    ++generation_;
    if (task_) {
        task_->cancel();
        task_.reset();
    }
    endKeepAlive();
}

void TransformPreviewModel::keepAliveExpired(const std::weak_ptr<TransformPreviewModel>& weak,
                                             std::uint64_t generation,
                                             const TextTransform& transform) {
    const std::shared_ptr<TransformPreviewModel> self = weak.lock();
    if (!self || self->generation_ != generation) {
        return;
    }
    self->stopRun();
    self->setState(TransformPreviewState::failed(transform, std::string(backgroundExpiryMessage)));
}

} // namespace orlune
