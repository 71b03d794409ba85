#pragma once

#include "Cleanup/Generative/RewriteGenerating.hpp"

#include <memory>
#include <string_view>

namespace orlune {

// Asks an online chat-completion generator for a reshape as a JSON answer: the system text
// gains one line that asks for {"text": …, "changed": true}. Reading the JSON is the base's
// business. Immutable; may be shared.
class OnlineTransformGenerator final : public RewriteGenerating {
public:
    // The line appended (after a line feed) to the system text.
    static constexpr std::string_view jsonInstruction =
        "Respond with a JSON object only, exactly {\"text\": \"<the reshaped text>\", "
        "\"changed\": true}. Put the whole reshaped text in \"text\", with real line breaks as "
        "\\n.";

    explicit OnlineTransformGenerator(std::shared_ptr<RewriteGenerating> base);

    // The base's answer unchanged; its failures pass through.
    Task<std::string> generate(std::string system, std::string user,
                               std::string rawFallback) override;

private:
    std::shared_ptr<RewriteGenerating> base_;
};

} // namespace orlune
