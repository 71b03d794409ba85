#pragma once

#include "Core/Base/Date.hpp"
#include "Core/Base/Uuid.hpp"
#include "Core/Json/Json.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace orlune {

// A named group in which dictations and notes are filed. Stored as given: the record neither
// trims names nor enforces uniqueness (the folders view model does).
struct Folder {
    Uuid id;
    std::string name;
    Date createdAt;
    // Lower values are listed first.
    std::int64_t sortIndex = 0;

    // {"id", "name", "createdAt", "sortIndex"}, all required on decoding (JsonDecodingError).
    Json toJson() const;
    static Folder fromJson(const Json& json);

    bool operator==(const Folder&) const = default;
};

} // namespace orlune

template <>
struct std::hash<orlune::Folder> {
    std::size_t operator()(const orlune::Folder& folder) const noexcept;
};
