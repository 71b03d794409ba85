/*
 * Converts dictionary entries to and from JSON, extracts their usable terms and hashes them.
 */
#include "Core/Records/CustomWord.hpp"

#include "Core/Json/JsonObject.hpp"
#include "Core/Records/HashCombine.hpp"
#include "Core/Text/Trimming.hpp"

namespace orlune {

Json CustomWord::toJson() const {
    return JsonObjectWriter()
        .put("id", id)
        .put("term", term)
        .put("soundsLike", soundsLike)
        .put("scope", scope)
        .put("createdAt", createdAt)
        .take();
}

// The values fill the struct by position, so their order must stay that of the fields in
// CustomWord.
CustomWord CustomWord::fromJson(const Json& json) {
    const JsonObjectReader r(json);
    return CustomWord{
        r.required<Uuid>("id"),
        r.required<std::string>("term"),
        r.optional<std::string>("soundsLike"),
        r.required<Scope>("scope"),
        r.required<Date>("createdAt"),
    };
}

std::vector<std::string> trimmedTerms(const std::vector<CustomWord>& words) {
    std::vector<std::string> terms;
    for (const auto& word : words) {
        // The stored term keeps its spaces, as only the copy is trimmed: " a " gives "a", and a
        // term of spaces gives nothing.
        std::string term = text::trimmed(word.term);
        if (!term.empty()) {
            terms.push_back(std::move(term));
        }
    }
    return terms;
}

} // namespace orlune

// Must feed nothing that operator== ignores, or equal words could hash differently.
std::size_t std::hash<orlune::CustomWord>::operator()(const orlune::CustomWord& w) const noexcept {
    std::size_t seed = 0;
    orlune::hashCombine(seed, w.id);
    orlune::hashCombine(seed, w.term);
    orlune::hashCombine(seed, w.soundsLike);
    orlune::hashCombine(seed, w.scope);
    orlune::hashCombine(seed, w.createdAt);
    return seed;
}
