#pragma once

#include "Core/Base/RawEnum.hpp"

#include <array>
#include <optional>
#include <span>
#include <string_view>

namespace orlune {

// The six panes of the main window, in declaration order (the order the capture walk and
// every "all panes" loop use; the sidebar uses the groups' own order).
enum class Pane { history, snippets, dictionary, style, notes, settings };

// The sidebar's three sections.
enum class PaneGroup { library, personalize, app };

inline constexpr std::array<Pane, 6> kAllPanes{Pane::history, Pane::snippets, Pane::dictionary,
                                               Pane::style,   Pane::notes,    Pane::settings};
inline constexpr std::array<PaneGroup, 3> kAllPaneGroups{PaneGroup::library, PaneGroup::personalize,
                                                         PaneGroup::app};

// The raw value with its first letter capitalised ("History").
std::string_view title(Pane pane);
// The symbol name of the pane's sidebar row.
std::string_view systemImage(Pane pane);

// The section title ("Library", "Personalize", "App").
std::string_view title(PaneGroup group);
// The group's panes in sidebar order, which is not the order of Pane.
std::span<const Pane> panes(PaneGroup group);
PaneGroup group(Pane pane);

// The raw values ("history", "snippets", ...) are also the launch fixture's pane names;
// fromRaw<Pane> accepts exactly these six.
template <>
struct EnumTable<Pane> {
    using E = Pane;
    static constexpr std::array cases{
        std::pair{E::history, std::string_view("history")},
        std::pair{E::snippets, std::string_view("snippets")},
        std::pair{E::dictionary, std::string_view("dictionary")},
        std::pair{E::style, std::string_view("style")},
        std::pair{E::notes, std::string_view("notes")},
        std::pair{E::settings, std::string_view("settings")},
    };
};

} // namespace orlune
