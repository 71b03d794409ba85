/*
 * Turns a folder into JSON and back, and hashes it over its four fields.
 */
#include "Core/Records/Folder.hpp"

#include "Core/Json/JsonObject.hpp"
#include "Core/Records/HashCombine.hpp"

namespace orlune {

Json Folder::toJson() const {
    return JsonObjectWriter()
        .put("id", id)
        .put("name", name)
        .put("createdAt", createdAt)
        .put("sortIndex", sortIndex)
        .take();
}

// Filled by position, so the reads must keep the field order of Folder.
Folder Folder::fromJson(const Json& json) {
    const JsonObjectReader r(json);
    return Folder{
        r.required<Uuid>("id"),
        r.required<std::string>("name"),
        r.required<Date>("createdAt"),
        r.required<std::int64_t>("sortIndex"),
    };
}

} // namespace orlune

// The order of the calls is part of the result, because each step mixes in the seed so far.
std::size_t std::hash<orlune::Folder>::operator()(const orlune::Folder& f) const noexcept {
    std::size_t seed = 0;
    orlune::hashCombine(seed, f.id);
    orlune::hashCombine(seed, f.name);
    orlune::hashCombine(seed, f.createdAt);
    orlune::hashCombine(seed, f.sortIndex);
    return seed;
}
