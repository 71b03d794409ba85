/*
 * Holds the two ways a snippet comes into being and its JSON and hash forms. The public
 * constructor normalises the trigger, while fromJson hands over the stored one untouched; both end
 * in the private constructor that takes the Verbatim tag.
 */
#include "Core/Records/Snippet.hpp"

#include "Core/Json/JsonObject.hpp"
#include "Core/Records/HashCombine.hpp"
#include "Core/Text/CaseMapping.hpp"
#include "Core/Text/Trimming.hpp"

namespace orlune {

Snippet::Snippet(Uuid id, std::string_view shortcut, std::string expansionText, Scope entryScope,
                 Date created)
    : Snippet(Verbatim{}, id, normalizeShortcut(shortcut), std::move(expansionText), entryScope,
              created) {}

Snippet::Snippet(Verbatim, Uuid id, std::string shortcut, std::string expansionText,
                 Scope entryScope, Date created)
    : expansion(std::move(expansionText))
    , scope(entryScope)
    , createdAt(created)
    , id_(id)
    , shortcut_(std::move(shortcut)) {}

std::string Snippet::normalizeShortcut(std::string_view shortcut) {
    // Trimming comes first because a leading space would end the slash search at index 0. "  //Sig
    // " becomes "//sig", firstKept is 2, and "sig" is appended to the slash.
    const auto lowered = text::lowercased(text::trimmed(shortcut));
    const auto firstKept = lowered.find_first_not_of('/');
    std::string out = "/";
    // Empty or all-slash input finds nothing to keep and stays "/"; appending from npos would
    // throw.
    if (firstKept != std::string::npos) {
        out.append(lowered, firstKept);
    }
    return out;
}

Json Snippet::toJson() const {
    return JsonObjectWriter()
        .put("id", id_)
        .put("shortcut", shortcut_)
        .put("expansion", expansion)
        .put("scope", scope)
        .put("createdAt", createdAt)
        .take();
}

Snippet Snippet::fromJson(const Json& json) {
    const JsonObjectReader r(json);
    auto id = r.required<Uuid>("id");
    auto shortcut = r.required<std::string>("shortcut");
    auto expansion = r.required<std::string>("expansion");
    const auto scope = r.required<Scope>("scope");
    const auto createdAt = r.required<Date>("createdAt");
    // The tag bypasses normalizeShortcut, so a decoded snippet equals the one that was encoded,
    // whatever its trigger looks like.
    return Snippet(Verbatim{}, id, std::move(shortcut), std::move(expansion), scope, createdAt);
}

} // namespace orlune

std::size_t std::hash<orlune::Snippet>::operator()(const orlune::Snippet& s) const noexcept {
    std::size_t seed = 0;
    orlune::hashCombine(seed, s.id());
    orlune::hashCombine(seed, s.shortcut());
    orlune::hashCombine(seed, s.expansion);
    orlune::hashCombine(seed, s.scope);
    orlune::hashCombine(seed, s.createdAt);
    return seed;
}
