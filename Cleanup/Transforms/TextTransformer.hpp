#pragma once

#include "Cleanup/Generative/RewriteGenerating.hpp"
#include "Core/Base/Duration.hpp"
#include "Core/Transforms/TextTransform.hpp"

#include <memory>
#include <string>
#include <vector>

namespace orlune {

// Runs one reshape of a text through a language model, within a time limit, and reports every
// failure as a TransformError with its user-facing text. Diagrams are not its business.
// Immutable; may be shared.
class TextTransformer {
public:
    // 45 s.
    static constexpr Duration defaultTimeout = Duration::seconds(45);

    // `vocabulary`: terms whose spelling the model must keep.
    TextTransformer(std::shared_ptr<RewriteGenerating> generator,
                    std::vector<std::string> vocabulary, Duration timeout);

    // The reshaped text. Throws TransformError: invalidRequest (a diagram, an invalid custom
    // instruction or a blank text; nothing is sent), noResult, failed with the generator's
    // message, timedOut; and Cancelled when the caller is cancelled.
    Task<std::string> run(TextTransform transform, std::string text) const;

    const std::vector<std::string>& vocabulary() const { return vocabulary_; }
    Duration timeout() const { return timeout_; }

private:
    std::shared_ptr<RewriteGenerating> generator_;
    std::vector<std::string> vocabulary_;
    Duration timeout_;
};

} // namespace orlune
