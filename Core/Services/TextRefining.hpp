#pragma once

#include "Core/Async/Task.hpp"
#include "Core/Records/RefinedText.hpp"
#include "Core/Styles/StylePreset.hpp"

#include <string>

namespace orlune {

// Cleans up a transcript. Callers keep the spoken words when refining throws.
class TextRefining {
public:
    virtual ~TextRefining() = default;

    virtual Task<RefinedText> refine(std::string text, StylePreset style) = 0;

    // refine with the built-in standard style. Call it through the interface: an
    // implementation's override hides it unless the class says `using TextRefining::refine;`.
    Task<RefinedText> refine(std::string text) {
        return refine(std::move(text), StylePreset::standard());
    }
};

} // namespace orlune
