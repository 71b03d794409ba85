#pragma once

#include "Core/Base/Date.hpp"
#include "Core/Base/Uuid.hpp"
#include "Core/Json/Json.hpp"
#include "Core/Records/Scope.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orlune {

// An entry of the user's dictionary. Stored as given; the dictionary view model trims and
// refuses duplicates before it builds one.
struct CustomWord {
    Uuid id;
    // The word or phrase as it should be written.
    std::string term;
    // How the term tends to come out of the speech engine; absent when not given.
    std::optional<std::string> soundsLike;
    Scope scope = Scope::personal;
    Date createdAt;

    // "soundsLike" only when present; decoding requires id, term, scope and createdAt and throws
    // JsonDecodingError otherwise.
    Json toJson() const;
    static CustomWord fromJson(const Json& json);

    bool operator==(const CustomWord&) const = default;
};

// The words' terms trimmed, blank ones left out; order and duplicates kept.
std::vector<std::string> trimmedTerms(const std::vector<CustomWord>& words);

} // namespace orlune

template <>
struct std::hash<orlune::CustomWord> {
    std::size_t operator()(const orlune::CustomWord& word) const noexcept;
};
