#include "tests/Acceptance/Harness/Audit.hpp"

#include "tests/Acceptance/Harness/Keyboard.hpp"
#include "tests/Acceptance/Harness/Screen.hpp"
#include "tests/Orlune_Vesk/Support/DesktopTesting.hpp"

#include <algorithm>
#include <functional>
#include <map>
#include <set>

namespace orlune::acceptance {

namespace {

// How long one Tab may take to move the focus on a loaded machine before the walk ends.
constexpr auto kFocusMove = 5s;

bool blank(const std::string& text) {
    return std::all_of(text.begin(), text.end(),
                       [](unsigned char c) { return c == ' ' || c == '\t' || c == '\n'; });
}

const char* label(AuditFinding::Kind kind) {
    switch (kind) {
    case AuditFinding::Kind::noName:
        return "no name";
    case AuditFinding::Kind::noRole:
        return "no role";
    case AuditFinding::Kind::notReachableByTab:
        return "not reachable by Tab";
    case AuditFinding::Kind::duplicateIdentifier:
        return "duplicate identifier";
    }
    return "finding";
}

void collect(const Element& node, std::vector<Element>& out) {
    if (!node.is("showing")) {
        return;
    }
    out.push_back(node);
    for (const Element& child : node.children()) {
        collect(child, out);
    }
}

bool within(const Element& inner, const Element& outer) {
    Element node = inner;
    for (int depth = 0; node && depth < 60; ++depth) {
        if (node.isSame(outer)) {
            return true;
        }
        node = node.parent();
    }
    return false;
}

} // namespace

void PrintTo(const AuditFinding& finding, std::ostream* out) {
    *out << describe({finding});
}

std::string describe(const std::vector<AuditFinding>& findings) {
    std::string out;
    for (const AuditFinding& finding : findings) {
        out += std::string(label(finding.kind)) + ": " + finding.path;
        if (!finding.detail.empty()) {
            out += " (" + finding.detail + ")";
        }
        out += "\n";
    }
    return out;
}

bool isKeyboardControl(const Role& role) {
    static const std::set<Role> controls{"push button",    "toggle button", "check box",
                                         "radio button",   "combo box",     "text",
                                         "entry",          "password text", "spin button",
                                         "slider",         "switch",        "push button menu",
                                         "check menu item"};
    return controls.contains(role);
}

bool isItem(const Role& role) {
    static const std::set<Role> items{"table cell", "list item", "tree item", "table row"};
    return items.contains(role);
}

std::vector<AuditFinding> auditNodes(const std::vector<AuditNode>& nodes) {
    std::vector<AuditFinding> findings;
    std::map<std::string, std::string> identifiers;
    // Items of a list or table are named by their data, and an empty cell is empty data; a view
    // none of whose items says anything (a delegate that paints but gives no text) is the fault.
    std::map<std::string, std::pair<int, int>> items; // container: items, named ones
    std::vector<std::string> containers;
    for (const AuditNode& node : nodes) {
        if (isItem(node.role) && node.focusable) {
            const std::string container = node.path.substr(0, node.path.rfind(" > "));
            auto [entry, inserted] = items.try_emplace(container, 0, 0);
            if (inserted) {
                containers.push_back(container);
            }
            ++entry->second.first;
            entry->second.second += blank(node.name) ? 0 : 1;
        }
        if (node.focusable && !isItem(node.role) && blank(node.name)) {
            findings.push_back({AuditFinding::Kind::noName, node.path, node.role});
        }
        if (node.focusable &&
            (node.role.empty() || node.role == "invalid" || node.role == "unknown")) {
            findings.push_back({AuditFinding::Kind::noRole, node.path, {}});
        }
        if (node.enabled && isKeyboardControl(node.role) && !node.reached) {
            findings.push_back({AuditFinding::Kind::notReachableByTab, node.path, {}});
        }
        if (!node.id.empty()) {
            const auto [first, inserted] = identifiers.emplace(node.id, node.path);
            if (!inserted) {
                findings.push_back({AuditFinding::Kind::duplicateIdentifier, node.path,
                                    "\"" + node.id + "\" is also " + first->second});
            }
        }
    }
    for (const std::string& container : containers) {
        const auto [count, named] = items.at(container);
        if (named == 0) {
            findings.push_back({AuditFinding::Kind::noName, container,
                                "none of its " + std::to_string(count) + " items has a name"});
        }
    }
    return findings;
}

namespace {

// Gives the window the keyboard and its first focusable object the focus, then presses Tab
// until the focus comes back round (or stops moving): what it reached, in order.
std::vector<Element> tabRound(const Element& window, const std::vector<Element>& elements,
                              Keyboard& keyboard) {
    // Several windows of one process can share a title (the main window and the tray's panel
    // are both "Orlune"): the one at the element's place is meant.
    const std::optional<Rect> place = window.extents();
    std::optional<screen::Window> target;
    for (const screen::Window& candidate : screen::windows()) {
        if (candidate.pid != window.processId() || candidate.title != window.name()) {
            continue;
        }
        const bool there = place && candidate.x == place->x && candidate.y == place->y;
        if (!target || there) {
            target = candidate;
        }
        if (there) {
            break;
        }
    }
    if (target) {
        screen::focus(target->id);
    }
    std::vector<Element> reached;
    const auto first = std::find_if(elements.begin(), elements.end(),
                                    [](const Element& e) { return e.is("focusable"); });
    if (first == elements.end()) {
        return reached;
    }
    first->grabFocus();
    Element current;
    desktoptest::spinUntil(
        [&] {
            current = focused(window);
            return static_cast<bool>(current);
        },
        kFocusMove);
    const std::size_t limit = elements.size() * 2 + 10;
    for (std::size_t step = 0; current && step < limit; ++step) {
        reached.push_back(current);
        keyboard.press("Tab");
        Element next;
        desktoptest::spinUntil(
            [&] {
                next = focused(window);
                return next && !next.isSame(current);
            },
            kFocusMove);
        // Round to where it began, or stuck (a trap, or the only stop).
        if (!next || next.isSame(current) || next.isSame(reached.front())) {
            break;
        }
        current = next;
    }
    return reached;
}

} // namespace

std::vector<AuditFinding> auditWindow(const Element& window, Keyboard& keyboard) {
    std::vector<Element> elements;
    collect(window, elements);
    const std::vector<Element> reached = tabRound(window, elements, keyboard);

    std::vector<AuditNode> nodes;
    for (const Element& element : elements) {
        AuditNode node{.path = element.path(),
                       .role = element.role(),
                       .name = element.name(),
                       .id = element.id(),
                       .focusable = element.is("focusable"),
                       .enabled = element.is("enabled") || element.is("sensitive")};
        node.reached = std::any_of(reached.begin(), reached.end(),
                                   [&](const Element& stop) { return within(stop, element); });
        nodes.push_back(std::move(node));
    }
    return auditNodes(nodes);
}

} // namespace orlune::acceptance
