#include "OrluneFeatures/Workspace/CaptureFinalizing.hpp"

#include "Cleanup/RewriteModels/RewriteLatencyBudget.hpp"
#include "Cleanup/Titles/AITitleSuggester.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Titles/HeuristicTitleSuggester.hpp"

#include <algorithm>
#include <utility>

namespace orlune {

namespace {

// At most this many words in a title the rewrite model writes.
constexpr std::size_t kAITitleWords = 6;

Task<std::string> suggest(AutoTitleService service, std::string text) {
    co_return co_await service.suggestTitle(std::move(text));
}

HistoryViewModel::TitleGenerator titleFunction(const AutoTitleService& service) {
    return [service](std::string text) { return suggest(service, std::move(text)); };
}

bool lists(const HistoryViewModel& history, const Uuid& id) {
    return history.listed(id) != nullptr;
}

Task<void> titleNote(std::shared_ptr<NotesViewModel> notes, Uuid id, AutoTitleService service) {
    co_await notes->autoTitle(id, titleFunction(service));
}

} // namespace

AutoTitleService CaptureFinalizing::makeAutoTitleService() const {
    std::shared_ptr<TitleSuggesting> ai;
    if (usesLocalRewriteModel()) {
        ai = std::make_shared<AITitleSuggester>(rewriteGenerator(), RewriteLatencyBudget::aiRewrite,
                                                kAITitleWords);
    }
    const bool enabled = settings().autoTitle();
    return AutoTitleService(enabled, std::move(ai), std::make_shared<HeuristicTitleSuggester>());
}

Task<void> CaptureFinalizing::finalizeRun(std::shared_ptr<HistoryViewModel> history,
                                          Dictation dictation, AutoTitleService service) {
    if (!lists(*history, dictation.id)) {
        co_await history->insertSaved(dictation.id);
    }
    co_await history->applyDefaultFolder(dictation);
    co_await history->autoTitle(dictation.id, titleFunction(service));
}

void CaptureFinalizing::finalizeDictation(const Dictation& dictation) {
    willFinalizeCapture();
    AutoTitleService service = makeAutoTitleService();
    spawn(Executor::main(), finalizeRun(history(), dictation, std::move(service)));
}

Task<void> CaptureFinalizing::finalizeDictationNow(const Dictation& dictation) {
    willFinalizeCapture();
    return finalizeRun(history(), dictation, makeAutoTitleService());
}

void CaptureFinalizing::finalizeNote(const Note& note) {
    spawn(Executor::main(), titleNote(notes(), note.id, makeAutoTitleService()));
}

Task<void> CaptureFinalizing::finalizeImported(std::vector<Dictation> dictations) {
    std::shared_ptr<HistoryViewModel> model = history();
    co_await model->enqueue(model->load());
    for (const Dictation& dictation : dictations) {
        willFinalizeCapture();
        co_await finalizeRun(model, dictation, makeAutoTitleService());
    }
}

} // namespace orlune
