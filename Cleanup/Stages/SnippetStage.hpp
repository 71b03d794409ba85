#pragma once

#include "Cleanup/Refiner/RefinementStage.hpp"
#include "Core/Rules/SnippetExpander.hpp"

#include <string>
#include <vector>

namespace orlune {

// Expands typed and spoken snippet shortcuts. Deterministic; never fails; safe to share
// between concurrent refinements.
class SnippetStage final : public RefinementStage {
public:
    explicit SnippetStage(const std::vector<Snippet>& snippets, std::string name = "snippets");

    // "snippets" unless given otherwise.
    std::string name() const override { return name_; }
    Task<std::string> apply(std::string text, StylePreset style) override;

    const SnippetExpander& expander() const { return expander_; }

private:
    std::string name_;
    SnippetExpander expander_;
};

} // namespace orlune
