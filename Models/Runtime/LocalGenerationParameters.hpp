#pragma once

namespace orlune {

// The sampling of one generation on the local runtime; everything else keeps the runtime's
// defaults (no repetition penalty). A plain value.
struct LocalGenerationParameters {
    // The most tokens the answer may have.
    int maxTokens = 0;
    float temperature = 0;
    // Nucleus sampling: the probability mass the next token is drawn from.
    float topP = 1;

    bool operator==(const LocalGenerationParameters&) const = default;
};

} // namespace orlune
