#pragma once

#include "Core/Async/ObservationRegistrar.hpp"
#include "Core/Async/Subscription.hpp"
#include "Core/Base/Date.hpp"
#include "OrluneFeatures/Reshape/TransformPreviewModel.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace orlune {

// The hot-key HUD's state for one run: its reshape preview, whether the rewrite prompt is
// open, when the run started, whether the HUD is shown and whether its actions are revealed.
// The panel controller makes a new one for every run. Main thread only; each setter notifies
// the property's observers only when the value changes.
class HotKeyHUDInteraction {
public:
    enum class Property { isPrompting, startedAt, isVisible, revealsActions };

    // Not prompting, not started, hidden, actions revealed. `reshape` must not be null; it is
    // never replaced.
    explicit HotKeyHUDInteraction(std::shared_ptr<TransformPreviewModel> reshape);
    HotKeyHUDInteraction(const HotKeyHUDInteraction&) = delete;
    HotKeyHUDInteraction& operator=(const HotKeyHUDInteraction&) = delete;

    Subscription observe(Property property, std::function<void()> observer) const {
        return observation_.observe(property, std::move(observer));
    }

    TransformPreviewModel& reshape() const { return *reshape_; }
    const std::shared_ptr<TransformPreviewModel>& reshapeModel() const { return reshape_; }

    bool isPrompting() const { return isPrompting_; }
    void setIsPrompting(bool prompting);
    const std::optional<Date>& startedAt() const { return startedAt_; }
    void setStartedAt(std::optional<Date> startedAt);
    bool isVisible() const { return isVisible_; }
    void setIsVisible(bool visible);
    bool revealsActions() const { return revealsActions_; }
    void setRevealsActions(bool reveals);

private:
    template <class T>
    void assign(T& field, T value, Property property) {
        if (field == value) {
            return;
        }
        field = std::move(value);
        observation_.notify(property);
    }

    std::shared_ptr<TransformPreviewModel> reshape_;
    bool isPrompting_ = false;
    std::optional<Date> startedAt_;
    bool isVisible_ = false;
    bool revealsActions_ = true;
    ObservationRegistrar<Property> observation_;
};

} // namespace orlune
