#pragma once

#include <string_view>

namespace orlune {

// The one-time notice that the dictionary, snippets and styles moved into the personalization
// screen. A type without state; its rule is pure.
struct RelocationNotice {
    // The settings flag, absent until written, that records that the notice was seen.
    static constexpr std::string_view seenKey = "orlune.notice.personalizeMove.seen";
    static constexpr std::string_view message =
        "Dictionary, Snippets and Styles moved into Personalize. Nothing was deleted.";

    // Shown when the caller's condition holds and the notice was not seen yet.
    static constexpr bool shouldShow(bool condition, bool seen) { return condition && !seen; }

    bool operator==(const RelocationNotice&) const = default;
};

} // namespace orlune
