/*
 * Builds one expander from the snippets at construction and uses it for each text passed to apply,
 * ignoring the style.
 */
#include "Cleanup/Stages/SnippetStage.hpp"

#include "Cleanup/Stages/ReadyText.hpp"

namespace orlune {

SnippetStage::SnippetStage(const std::vector<Snippet>& snippets, std::string name)
    : name_(std::move(name))
    , expander_(snippets) {}

Task<std::string> SnippetStage::apply(std::string text, StylePreset style) {
    (void)style;
    return readyText(expander_.expand(text));
}

} // namespace orlune
