#include "Cleanup/Rewrite/RewriteSentinel.hpp"

#include "Cleanup/Rewrite/RewriteOutputSanitizer.hpp"
#include "Core/Text/CaseMapping.hpp"
#include "Core/Text/Trimming.hpp"

#include <algorithm>
#include <array>

namespace orlune {

bool RewriteSentinel::isComplete(std::string_view output) {
    return output.find(end) != std::string_view::npos;
}

RewriteSentinel::Outcome RewriteSentinel::parse(std::string_view output, bool hitTokenCap) {
    const std::size_t opening = output.find(begin);
    if (opening != std::string_view::npos) {
        const std::size_t textStart = opening + begin.size();
        const std::size_t closing = output.find(end, textStart);
        if (closing != std::string_view::npos) {
            return Outcome::clean(std::string(output.substr(textStart, closing - textStart)));
        }
    }
    if (hitTokenCap) {
        return Outcome::truncated();
    }
    if (opening != std::string_view::npos) {
        return Outcome::degraded(std::string(output.substr(opening + begin.size())));
    }
    return Outcome::degraded(std::string(output));
}

std::string RewriteSentinel::resolve(std::string_view output, bool hitTokenCap,
                                     std::string_view rawFallback) {
    const Outcome parsed = parse(output, hitTokenCap);
    std::string candidate;
    switch (parsed.kind()) {
    case Outcome::Kind::clean:
        candidate = text::trimmed(parsed.text());
        break;
    case Outcome::Kind::degraded:
        candidate = RewriteOutputSanitizer::sanitize(parsed.text(), rawFallback);
        break;
    case Outcome::Kind::truncated:
        return std::string(rawFallback);
    }
    return isUsable(candidate) ? candidate : std::string(rawFallback);
}

bool RewriteSentinel::isUsable(std::string_view candidate) {
    const std::string trimmedText = text::trimmed(candidate);
    if (trimmedText.empty()) {
        return false;
    }
    if (trimmedText.front() == '{' && trimmedText.back() == '}') {
        return false;
    }
    const std::string lowered = text::lowercased(trimmedText);
    const std::array<std::string, 6> echoes = {
        text::lowercased(begin),   text::lowercased(end),   "{corrected text}",
        "clean up this dictation", "clean this transcript", "<transcript",
    };
    return std::none_of(echoes.begin(), echoes.end(), [&lowered](const std::string& echo) {
        return lowered.find(echo) != std::string::npos;
    });
}

} // namespace orlune
