#include "Core/Titles/HeuristicTitleSuggester.hpp"

#include "Core/Titles/TitleGenerator.hpp"

namespace orlune {

Task<std::string> HeuristicTitleSuggester::suggestTitle(std::string text) {
    co_return TitleGenerator::title(text, kMaxWords);
}

} // namespace orlune
