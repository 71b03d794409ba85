#include "OrluneFeatures/Reshape/TransformPreviewState.hpp"

#include <utility>

namespace orlune {

TransformPreviewState TransformPreviewState::running(TextTransform transform) {
    return TransformPreviewState(Running{std::move(transform)});
}

TransformPreviewState TransformPreviewState::finished(TextTransform transform,
                                                      TransformResult result) {
    return TransformPreviewState(Finished{std::move(transform), std::move(result)});
}

TransformPreviewState TransformPreviewState::failed(TextTransform transform, std::string message) {
    return TransformPreviewState(Failed{std::move(transform), std::move(message)});
}

TransformPreviewState TransformPreviewState::needsSetup(TextTransform transform,
                                                        TransformAvailability availability) {
    return TransformPreviewState(NeedsSetup{std::move(transform), std::move(availability)});
}

TransformPreviewState::Kind TransformPreviewState::kind() const {
    // The alternatives are declared in the order of Kind.
    return static_cast<Kind>(value_.index());
}

std::optional<TextTransform> TransformPreviewState::transform() const {
    return std::visit(
        [](const auto& state) -> std::optional<TextTransform> {
            if constexpr (requires { state.transform; }) {
                return state.transform;
            } else {
                return std::nullopt;
            }
        },
        value_);
}

} // namespace orlune
