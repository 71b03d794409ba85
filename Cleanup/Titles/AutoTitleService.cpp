#include "Cleanup/Titles/AutoTitleService.hpp"

namespace orlune {

namespace {

Task<std::string> noTitle() {
    co_return std::string();
}

Task<std::string> askSuggester(std::shared_ptr<TitleSuggesting> suggester, std::string text) {
    co_return co_await suggester->suggestTitle(std::move(text));
}

} // namespace

AutoTitleService::AutoTitleService(bool enabled, std::shared_ptr<TitleSuggesting> ai,
                                   std::shared_ptr<TitleSuggesting> heuristic)
    : enabled_(enabled)
    , ai_(std::move(ai))
    , heuristic_(std::move(heuristic)) {}

Task<std::string> AutoTitleService::suggestTitle(std::string text) const {
    if (!enabled_) {
        return noTitle();
    }
    const std::shared_ptr<TitleSuggesting>& chosen = ai_ ? ai_ : heuristic_;
    if (!chosen) {
        return noTitle();
    }
    return askSuggester(chosen, std::move(text));
}

} // namespace orlune
