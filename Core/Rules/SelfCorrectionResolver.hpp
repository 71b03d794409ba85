#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orlune {

// Rewrites spoken self-corrections as if only the corrected version had been said ("meet at
// five, no I mean six" -> "meet at six"). Works on comma-separated clauses; a comma between
// two digits ("1,000") belongs to a number and never separates clauses. Pure; may run on any
// thread.
struct SelfCorrectionResolver {
    // The text with at most six corrections applied, or the input when none applies.
    std::string resolve(std::string_view text) const;

private:
    static std::optional<std::string> correctOnce(std::string_view text);
};

} // namespace orlune
