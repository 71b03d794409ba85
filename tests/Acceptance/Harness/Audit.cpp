#include "tests/Acceptance/Harness/Audit.hpp"

#include "tests/Acceptance/Harness/Keyboard.hpp"
#include "tests/Acceptance/Harness/Screen.hpp"
#include "tests/Orlune_Vesk/Support/DesktopTesting.hpp"

#include <algorithm>
#include <functional>
#include <iterator>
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
    // A radio group is one Tab stop whose arrow keys move within it: an option is reached when
    // Tab reached its group.
    std::set<std::string> reachedGroups;
    for (const AuditNode& node : nodes) {
        if (node.role == "radio button" && node.reached) {
            reachedGroups.insert(node.path.substr(0, node.path.rfind(" > ")));
        }
    }
    for (const AuditNode& node : nodes) {
        const bool reached =
            node.reached || (node.role == "radio button" &&
                             reachedGroups.contains(node.path.substr(0, node.path.rfind(" > "))));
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
        if (node.enabled && isKeyboardControl(node.role) && !reached) {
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

namespace {

// How long a control may take to show the state its key set.
constexpr auto kStateChange = 10s;

bool has(const std::vector<std::string>& states, const std::string& state) {
    return std::find(states.begin(), states.end(), state) != states.end();
}

std::string checkedText(const std::vector<std::string>& states) {
    return has(states, "checked") ? "checked" : "not checked";
}

std::string parentPath(const std::string& path) {
    const std::size_t at = path.rfind(" > ");
    return at == std::string::npos ? std::string() : path.substr(0, at);
}

bool isSwitch(const Role& role) {
    return role == "check box" || role == "toggle button" || role == "switch";
}

// Gives `element` the focus and waits until the bus says it has it. Asked again while it has
// not: a page that rebuilds after an earlier change gives the focus back to that change's
// control once, on its next turn.
bool focusOn(const Element& window, const Element& element) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        element.grabFocus();
        if (desktoptest::spinUntil(
                [&] {
                    const Element now = focused(window);
                    return now && now.isSame(element);
                },
                1s)) {
            return true;
        }
    }
    return false;
}

// The showing member of `window` with this role and name (a rebuilt page makes new objects).
Element again(const Element& window, const Role& role, const std::string& name) {
    return find(window, {.role = role, .name = name});
}

// Presses Space on a switch and reads its states, then presses it back.
std::vector<std::string> flip(const Element& window, const Role& role, const std::string& name,
                              Keyboard& keyboard) {
    // A page rebuilt by an earlier control's change has made the control anew.
    const Element control = again(window, role, name);
    const bool before = control.is("checked");
    if (!control || !focusOn(window, control)) {
        return {};
    }
    keyboard.press("space");
    std::vector<std::string> after;
    desktoptest::spinUntil(
        [&] {
            const Element now = again(window, role, name);
            after = now.states();
            return now && has(after, "checked") != before;
        },
        kStateChange);
    // Back as it was, for the rest of the run.
    if (has(after, "checked") != before) {
        if (const Element now = again(window, role, name); now && focusOn(window, now)) {
            keyboard.press("space");
            desktoptest::spinUntil(
                [&] {
                    const Element back = again(window, role, name);
                    return back && back.is("checked") == before;
                },
                kStateChange);
        }
    }
    return after;
}

} // namespace

ControlRow judge(const ControlFacts& facts) {
    ControlRow row{.path = facts.path, .role = facts.role};
    const bool operated = !facts.after.empty();
    if (isSwitch(facts.role)) {
        row.kind = "switch";
        row.before = checkedText(facts.states);
        row.after = operated ? checkedText(facts.after) : "(left alone)";
        // Qt's bridge tells no "checkable" state: the checked state that Space changes is what
        // a screen reader reads.
        if (operated && has(facts.after, "checked") == has(facts.states, "checked")) {
            row.problem = "Space does not change its checked state";
        }
    } else if (facts.role == "radio button") {
        row.kind = "one-of-N";
        row.before = checkedText(facts.states);
        row.after = operated ? checkedText(facts.after) : "(left alone)";
        if (facts.unfocusable) {
            row.problem = "its group could not be given the focus";
        } else if (facts.groupTabStops > 1) {
            row.problem = "each option is its own Tab stop (" +
                          std::to_string(facts.groupTabStops) + " in its group)";
        } else if (operated && !facts.arrowChose) {
            row.problem = "an arrow key does not move to the next option and choose it";
        }
    } else if (facts.role == "combo box") {
        row.kind = "picker";
        row.before = "labelled \"" + (facts.labels.empty() ? std::string() : facts.labels.front()) +
                     "\", entry \"" + facts.name + "\"";
        row.after = "(opened by Space or Alt+Down)";
        if (facts.labels.empty()) {
            row.problem = "no label: it is read only by its entry";
        }
    } else {
        row.kind = "button";
        row.before = has(facts.states, "selected") ? "selected" : "";
        row.after = "(pressed by Space)";
        if (has(facts.states, "selected")) {
            row.problem = "a choice read as a push button that says \"selected\": it is a "
                          "radio button of a group";
        }
    }
    return row;
}

std::string describe(const std::vector<ControlRow>& rows) {
    std::string out;
    for (const ControlRow& row : rows) {
        out += row.kind + " | " + row.role + " | " + row.path + " | " + row.before + " -> " +
               row.after;
        if (!row.problem.empty()) {
            out += " | PROBLEM: " + row.problem;
        }
        out += "\n";
    }
    return out;
}

std::string problems(const std::vector<ControlRow>& rows) {
    std::vector<ControlRow> wrong;
    std::copy_if(rows.begin(), rows.end(), std::back_inserter(wrong),
                 [](const ControlRow& row) { return !row.problem.empty(); });
    return describe(wrong);
}

std::vector<ControlRow> controlTable(const Element& window, Keyboard& keyboard,
                                     const ControlTableOptions& options) {
    std::vector<Element> elements;
    collect(window, elements);
    const std::vector<Element> reached = tabRound(window, elements, keyboard);
    const auto leftAlone = [&](const std::string& name) {
        return std::any_of(options.leaveAlone.begin(), options.leaveAlone.end(),
                           [&](const std::string& part) { return name.find(part) == 0; });
    };

    // What every control is before anything is pressed.
    std::vector<ControlFacts> all;
    std::vector<Element> controls;
    for (const Element& element : elements) {
        const Role role = element.role();
        const std::vector<std::string> states = element.states();
        const bool wanted = isSwitch(role) || role == "radio button" || role == "combo box" ||
                            (role == "push button" && has(states, "selected"));
        if (!wanted) {
            continue;
        }
        ControlFacts facts{
            .path = element.path(), .role = role, .name = element.name(), .states = states};
        if (role == "combo box") {
            facts.labels = element.labels();
        }
        all.push_back(std::move(facts));
        controls.push_back(element);
    }
    // A radio group is the radio buttons of one parent: its stops among the Tab round.
    std::map<std::string, int> stops;
    for (const Element& stop : reached) {
        if (stop.role() == "radio button") {
            ++stops[parentPath(stop.path())];
        }
    }
    struct Arrowed {
        bool focused = false;
        bool chose = false;
        std::map<std::string, std::vector<std::string>> after;
    };
    std::map<std::string, Arrowed> arrowed; // each group: what its arrow did
    for (std::size_t i = 0; i < all.size(); ++i) {
        ControlFacts& facts = all[i];
        const Element& element = controls[i];
        const bool enabled = has(facts.states, "enabled") || has(facts.states, "sensitive");
        if (isSwitch(facts.role) && enabled && !leftAlone(facts.name)) {
            facts.after = flip(window, facts.role, facts.name, keyboard);
        }
        if (facts.role != "radio button") {
            continue;
        }
        const std::string group = parentPath(facts.path);
        facts.groupTabStops = stops[group];
        if (!enabled || leftAlone(facts.name)) {
            continue;
        }
        if (!arrowed.contains(group)) {
            // The group's chosen member (else this one) moves on with Right, then back with
            // Left; found anew, since a page rebuilt by an earlier change made it anew.
            const Element fresh = again(window, facts.role, facts.name);
            const Element parent = (fresh ? fresh : element).parent();
            Element start = fresh ? fresh : element;
            for (const Element& member : parent.children()) {
                if (member.role() == "radio button" && member.is("checked")) {
                    start = member;
                }
            }
            const std::string startName = start.name();
            Arrowed& tried = arrowed[group];
            bool& chose = tried.chose;
            auto& after = tried.after;
            tried.focused = focusOn(window, start);

            if (tried.focused) {
                keyboard.press("Right");
                Element moved;
                chose = desktoptest::spinUntil(
                    [&] {
                        moved = focused(window);
                        return moved && moved.role() == "radio button" &&
                               moved.name() != startName && moved.is("checked");
                    },
                    kStateChange);
                for (const Element& member : parent.children()) {
                    if (member.role() == "radio button") {
                        after[member.name()] = member.states();
                    }
                }
                if (chose) {
                    keyboard.press("Left");
                    desktoptest::spinUntil(
                        [&] {
                            const Element back = again(window, "radio button", startName);
                            return back && back.is("checked");
                        },
                        kStateChange);
                }
            }
        }
        const Arrowed& tried = arrowed.at(group);
        facts.arrowChose = tried.chose;
        facts.unfocusable = !tried.focused;
        if (const auto found = tried.after.find(facts.name); found != tried.after.end()) {
            facts.after = found->second;
        }
    }
    std::vector<ControlRow> rows;
    for (const ControlFacts& facts : all) {
        rows.push_back(judge(facts));
    }
    return rows;
}

} // namespace orlune::acceptance
