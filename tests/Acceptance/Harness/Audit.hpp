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
// reachability of enabled buttons, toggles and fields, identifiers used twice.
std::vector<AuditFinding> auditNodes(const std::vector<AuditNode>& nodes);

// Buttons, toggles and fields: what a keyboard user must be able to reach.
bool isKeyboardControl(const Role& role);

// Audits a window of a running application: collects its showing objects, gives the window the
// keyboard focus and its first focusable object the focus, then presses Tab until the focus comes
// back round (or stops moving) and checks what it reached.
std::vector<AuditFinding> auditWindow(const Element& window, Keyboard& keyboard);

} // namespace orlune::acceptance
