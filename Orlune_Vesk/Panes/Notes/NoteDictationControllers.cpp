#include "Orlune_Vesk/Panes/Notes/NoteDictationControllers.hpp"

#include "OrluneFeatures/QuickDictation/InsertionTarget.hpp"
#include "OrluneFeatures/QuickDictation/InsertionTargetCapturing.hpp"
#include "OrluneFeatures/QuickDictation/QuickDictationController.hpp"
#include "OrluneFeatures/Session/DictationSessionDriver.hpp"
#include "Orlune_Vesk/App/DesktopAppModel.hpp"

namespace orlune {
namespace {

// No application behind the note's takes: nothing to insert into or paste to.
class NoTarget final : public InsertionTarget {
public:
    std::optional<std::string> applicationName() const override { return std::nullopt; }
    bool acceptsExplicitPaste() const override { return false; }
    bool isTrusted() const override { return false; }
    Task<bool> hasTarget() override { co_return false; }
    void copyToPasteboard(const std::string&) override {}
    Task<bool> prepareTarget(TextInsertionIntent) override { co_return false; }
    Task<bool> insertDirectly(const std::string&) override { co_return false; }
    Task<PasteResult> sendPaste(const std::string&) override { co_return PasteResult::notPosted; }
};

class NoTargets final : public InsertionTargetCapturing {
public:
    Task<std::shared_ptr<InsertionTarget>> captureFocusedTarget() override {
        co_return std::make_shared<NoTarget>();
    }
};

} // namespace

std::shared_ptr<QuickDictationController>
NoteDictationControllers::make(const std::shared_ptr<DesktopAppModel>& model, Executor& main) {
    const std::weak_ptr<DesktopAppModel> weak = model;
    auto controller = std::make_shared<QuickDictationController>(
        QuickDictationController::Inputs{.coordinator = model->recording(),
                                         .driver = std::make_shared<DictationSessionDriver>(main),
                                         .settings = model->workspace()->settingsModel(),
                                         .targets = std::make_shared<NoTargets>(),
                                         // The saved take's row comes with its finalizing.
                                         .reloadHistory = {},
                                         .permissions = {},
                                         .mainExecutor = &main,
                                         .keptUploads = model->keptUploadActions()});
    controller->setOnDictationSaved([weak](const Dictation& saved) {
        if (const auto owner = weak.lock()) {
            owner->finalizeDictation(saved);
        }
    });
    return controller;
}

} // namespace orlune
