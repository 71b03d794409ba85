#pragma once

#include "Core/Base/Date.hpp"
#include "Core/Base/Uuid.hpp"
#include "Core/Json/Json.hpp"
#include "Core/Records/Scope.hpp"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace orlune {

// A spoken shortcut ("/sig") and the text that replaces it. The trigger is normalised on
// construction and read-only afterwards: a snippet whose trigger changes is a new record.
class Snippet {
public:
    // Stores normalizeShortcut(shortcut) and the other values as given.
    Snippet(Uuid id, std::string_view shortcut, std::string expansionText, Scope entryScope,
            Date created);

    // Trims, lower-cases (full Unicode), drops every leading "/" and puts one "/" in front:
    // "  //Sig " → "/sig", "" → "/". Pure.
    static std::string normalizeShortcut(std::string_view shortcut);

    const Uuid& id() const { return id_; }
    const std::string& shortcut() const { return shortcut_; }

    // Stored as given.
    std::string expansion;
    Scope scope = Scope::personal;
    Date createdAt;

    // All five keys, required on decoding (JsonDecodingError). Decoding keeps "shortcut"
    // exactly as written; only the constructor normalises.
    Json toJson() const;
    static Snippet fromJson(const Json& json);

    bool operator==(const Snippet&) const = default;

private:
    struct Verbatim {};
    Snippet(Verbatim, Uuid id, std::string shortcut, std::string expansionText, Scope entryScope,
            Date created);

    Uuid id_;
    std::string shortcut_;
};

} // namespace orlune

template <>
struct std::hash<orlune::Snippet> {
    std::size_t operator()(const orlune::Snippet& snippet) const noexcept;
};
