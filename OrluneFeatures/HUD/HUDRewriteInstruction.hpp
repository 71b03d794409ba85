#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orlune {

// The rewrite prompt's instruction: at most 500 user-perceived characters, and sendable when
// something but white space remains (the custom transform's own rule).
struct HUDRewriteInstruction {
    static constexpr std::size_t kMaximumLength = 500;

    // The text cut to its first 500 characters; unchanged when it is not longer.
    static std::string limited(std::string_view text);
    static bool isSendable(const std::string& text);
};

} // namespace orlune
