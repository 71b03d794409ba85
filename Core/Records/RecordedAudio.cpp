/*
 * Builds, serialises and hashes the record of one audio take. toJson and fromJson share the same
 * two keys, so renaming one means changing both.
 */
#include "Core/Records/RecordedAudio.hpp"

#include "Core/Json/JsonObject.hpp"
#include "Core/Records/HashCombine.hpp"

namespace orlune {

RecordedAudio RecordedAudio::fromSeconds(std::string filename, double seconds) {
    return RecordedAudio{std::move(filename), Duration::fromSeconds(seconds)};
}

Json RecordedAudio::toJson() const {
    return JsonObjectWriter().put("filename", filename).put("duration", duration).take();
}

RecordedAudio RecordedAudio::fromJson(const Json& json) {
    const JsonObjectReader r(json);
    return RecordedAudio{r.required<std::string>("filename"), r.required<Duration>("duration")};
}

} // namespace orlune

std::size_t
std::hash<orlune::RecordedAudio>::operator()(const orlune::RecordedAudio& audio) const noexcept {
    // Both fields that operator== compares go in, so equal recordings hash alike.
    std::size_t seed = 0;
    orlune::hashCombine(seed, audio.filename);
    orlune::hashCombine(seed, audio.duration);
    return seed;
}
