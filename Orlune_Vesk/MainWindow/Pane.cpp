#include "Orlune_Vesk/MainWindow/Pane.hpp"

namespace orlune {
namespace {

struct PaneRow {
    Pane pane;
    std::string_view title;
    std::string_view symbol;
    PaneGroup group;
};

constexpr std::array<PaneRow, 6> kRows{{
    {Pane::history, "History", "clock", PaneGroup::library},
    {Pane::snippets, "Snippets", "text.badge.plus", PaneGroup::personalize},
    {Pane::dictionary, "Dictionary", "text.book.closed", PaneGroup::personalize},
    {Pane::style, "Style", "paintbrush", PaneGroup::personalize},
    {Pane::notes, "Notes", "note.text", PaneGroup::library},
    {Pane::settings, "Settings", "gearshape", PaneGroup::app},
}};

constexpr std::array<Pane, 2> kLibrary{Pane::history, Pane::notes};
constexpr std::array<Pane, 3> kPersonalize{Pane::style, Pane::dictionary, Pane::snippets};
constexpr std::array<Pane, 1> kApp{Pane::settings};

const PaneRow& row(Pane pane) {
    return kRows[static_cast<std::size_t>(pane)];
}

} // namespace

std::string_view title(Pane pane) {
    return row(pane).title;
}

std::string_view systemImage(Pane pane) {
    return row(pane).symbol;
}

PaneGroup group(Pane pane) {
    return row(pane).group;
}

std::string_view title(PaneGroup group) {
    switch (group) {
    case PaneGroup::library:
        return "Library";
    case PaneGroup::personalize:
        return "Personalize";
    case PaneGroup::app:
        return "App";
    }
    return {};
}

std::span<const Pane> panes(PaneGroup group) {
    switch (group) {
    case PaneGroup::library:
        return kLibrary;
    case PaneGroup::personalize:
        return kPersonalize;
    case PaneGroup::app:
        return kApp;
    }
    return {};
}

} // namespace orlune
