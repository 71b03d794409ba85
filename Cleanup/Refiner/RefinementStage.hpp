#pragma once

#include "Core/Async/Task.hpp"
#include "Core/Records/PolishEngine.hpp"
#include "Core/Styles/StylePreset.hpp"

#include <optional>
#include <string>

namespace orlune {

// One step of the cleanup pipeline. Stages are shared between concurrent refinements, so an
// implementation must tolerate concurrent `apply` calls (guard any state it keeps).
class RefinementStage {
public:
    virtual ~RefinementStage() = default;

    // One run's text with the name that describes exactly that run.
    struct NamedText {
        std::string text;
        std::string name;
    };

    // The stage's identifier for the applied-stage list and the log. A stage whose name
    // describes its latest run overrides applyNamed as well.
    virtual std::string name() const = 0;

    // The engine a generative stage drives; absent for deterministic stages. Its presence is
    // what makes the refiner treat the stage as generative.
    virtual std::optional<PolishEngine> polishEngine() const { return std::nullopt; }

    // The new text for `text`, which is whatever the previous stages produced (not necessarily
    // the raw transcript). May throw; a thrown Cancelled means the caller was cancelled.
    virtual Task<std::string> apply(std::string text, StylePreset style) = 0;

    // `apply` with the name of this very run, which the refiner records: concurrent
    // refinements sharing the stage never record each other's runs. The default reads name()
    // after apply; the stage must outlive the call.
    virtual Task<NamedText> applyNamed(std::string text, StylePreset style);
};

} // namespace orlune
