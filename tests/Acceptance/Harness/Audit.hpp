#pragma once

#include "tests/Acceptance/Harness/Accessible.hpp"

#include <ostream>
#include <string>
#include <vector>

namespace orlune::acceptance {

class Keyboard;

// What the accessibility audit found wrong with one object, named by its path in the tree.
struct AuditFinding {
    enum class Kind {
        // A focusable object a screen reader would announce with nothing.
        noName,
        noRole,
        // A button, toggle or field that Tab never reaches from the window's first element.
        notReachableByTab,
        // An identifier another object of the same window carries too.
        duplicateIdentifier,
    };

    Kind kind;
    std::string path;
    std::string detail;

    bool operator==(const AuditFinding&) const = default;
};

// How gtest prints one.
void PrintTo(const AuditFinding& finding, std::ostream* out);

// One line per finding: "no name: <path>", "not reachable by Tab: <path>"...
std::string describe(const std::vector<AuditFinding>& findings);

// An object of the window as the audit sees it.
struct AuditNode {
    std::string path;
    Role role;
    std::string name;
    std::string id;
    bool focusable = false;
    bool enabled = true;
    // Tab reached it (or something inside it).
    bool reached = false;
};

// The checks over a window's showing objects: names and roles of focusable objects, Tab
// reachability of enabled buttons, toggles and fields (a radio button's through its group),
// identifiers used twice.
std::vector<AuditFinding> auditNodes(const std::vector<AuditNode>& nodes);

// Buttons, toggles and fields: what a keyboard user must be able to reach.
bool isKeyboardControl(const Role& role);

// Audits a window of a running application: collects its showing objects, gives the window the
// keyboard focus and its first focusable object the focus, then presses Tab until the focus comes
// back round (or stops moving) and checks what it reached.
std::vector<AuditFinding> auditWindow(const Element& window, Keyboard& keyboard);

// One row of a window's control table: a control that holds a state, what it is to a screen
// reader, and its state before and after the key that changes it (Space for a switch, an arrow
// for a radio group); a problem when that is not what a screen reader user needs.
struct ControlRow {
    // "switch", "one-of-N", "picker", "button"
    std::string kind;
    std::string path;
    Role role;
    std::string before;
    std::string after;
    std::string problem;

    bool operator==(const ControlRow&) const = default;
};

// What the table looked at of one control, before judging it.
struct ControlFacts {
    std::string path;
    Role role;
    std::string name;
    std::vector<std::string> states;
    // The states once its key was pressed (empty when it was not pressed).
    std::vector<std::string> after;
    // What labels it ("labelled by").
    std::vector<std::string> labels;
    // For a radio button: how many of its group's members Tab stopped at, and whether an arrow
    // moved the focus to another member and checked it.
    int groupTabStops = 0;
    bool arrowChose = false;
    // The group could not be given the focus to try its arrow.
    bool unfocusable = false;
};

// The pure half: the row a control's facts make.
ControlRow judge(const ControlFacts& facts);

// One line per row: "switch | check box | <path> | not checked -> checked" and the problem.
std::string describe(const std::vector<ControlRow>& rows);
// The rows with a problem, described; empty when there is none.
std::string problems(const std::vector<ControlRow>& rows);

struct ControlTableOptions {
    // Switches are flipped with Space (and back) and radio groups moved with an arrow (and
    // back) unless the control's name is here: a choice that would start a download or change
    // what the rest of the run relies on.
    std::vector<std::string> leaveAlone;
};

// The control table of a window of a running application: every showing switch, radio button,
// combo box and button that says "selected", each operated with its key where the options let
// it; Tab goes round the window once to count each radio group's stops.
std::vector<ControlRow> controlTable(const Element& window, Keyboard& keyboard,
                                     const ControlTableOptions& options = {});

} // namespace orlune::acceptance
