#pragma once

#include "Core/Async/Executor.hpp"

#include <memory>

namespace orlune {

class DesktopAppModel;
class QuickDictationController;

// The controllers of dictations into a note: each a new one over the root model's recording
// coordinator and settings, whose takes go nowhere but into the note (no field is captured and
// nothing is pasted); a saved take is filed and titled in the history like any other.
class NoteDictationControllers {
public:
    NoteDictationControllers() = delete;

    static std::shared_ptr<QuickDictationController>
    make(const std::shared_ptr<DesktopAppModel>& model, Executor& main);
};

} // namespace orlune
