// The accessibility audit finds what it is for: run over a window of its own whose faults are
// made on purpose (a button without a name, a button Tab cannot reach), it names each by its
// path; the checks themselves over tables of objects.

#include "tests/Acceptance/Harness/Application.hpp"
#include "tests/Acceptance/Harness/Audit.hpp"
#include "tests/Acceptance/Harness/Keyboard.hpp"
#include "tests/Orlune_Vesk/Support/DesktopTesting.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

namespace orlune::acceptance {
namespace {

using Kind = AuditFinding::Kind;

const std::string kWindow = R"(application "orlune-test-audit-window" > filler[0] "Audit window")";

std::vector<AuditFinding> auditOf(const std::string& mode) {
    Application window(Application::Options{.program = ORLUNE_TEST_AUDIT_WINDOW,
                                            .arguments = {mode},
                                            .environment = {{"QT_QPA_PLATFORM", "xcb"}}});
    EXPECT_TRUE(window.waitForLine("ready"));
    const Element frame = waitFor(window.accessible(), {.role = "filler", .name = "Audit window"});
    EXPECT_TRUE(frame) << "the audit window is not on the accessibility bus";
    Keyboard keyboard;
    EXPECT_TRUE(keyboard.available());
    const std::vector<AuditFinding> findings = auditWindow(frame, keyboard);
    std::cout << "audit of the " << mode << " window:\n" << describe(findings);
    return findings;
}

TEST(Audit, FindsAButtonWithoutANameAndAButtonTabCannotReachByTheirPaths) {
    ORLUNE_REQUIRE_DESKTOP();
    const std::vector<AuditFinding> findings = auditOf("faults");
    EXPECT_EQ(findings, (std::vector<AuditFinding>{
                            {Kind::noName, kWindow + R"( > push button[6] "")", "push button"},
                            {Kind::notReachableByTab, kWindow + R"( > push button[7] "Share")", ""},
                        }))
        << describe(findings);
}

std::vector<ControlRow> tableOf(const std::string& mode) {
    Application window(Application::Options{.program = ORLUNE_TEST_AUDIT_WINDOW,
                                            .arguments = {mode},
                                            .environment = {{"QT_QPA_PLATFORM", "xcb"}}});
    EXPECT_TRUE(window.waitForLine("ready"));
    const Element frame = waitFor(window.accessible(), {.role = "filler", .name = "Audit window"});
    EXPECT_TRUE(frame) << "the audit window is not on the accessibility bus";
    Keyboard keyboard;
    const std::vector<ControlRow> rows = controlTable(frame, keyboard);
    std::cout << "control table of the " << mode << " window:\n" << describe(rows);
    return rows;
}

// The table operates the window's controls with their keys: the check box is flipped by Space
// (and back), the labelled combo box reads its label; the one nothing labels is named.
TEST(Audit, TheControlTableFlipsASwitchByItsKeyAndNamesAnUnlabelledPicker) {
    ORLUNE_REQUIRE_DESKTOP();
    const std::vector<ControlRow> clean = tableOf("clean");
    ASSERT_EQ(clean.size(), 2u) << describe(clean);
    EXPECT_EQ(clean[0].kind, "switch");
    EXPECT_EQ(clean[0].before, "not checked");
    EXPECT_EQ(clean[0].after, "checked");
    EXPECT_EQ(clean[1].kind, "picker");
    EXPECT_EQ(clean[1].before, "labelled \"Engine\", entry \"PocketSphinx\"");
    EXPECT_EQ(problems(clean), "");

    const std::vector<ControlRow> faults = tableOf("faults");
    const std::string found = problems(faults);
    EXPECT_NE(found.find("no label: it is read only by its entry"), std::string::npos) << found;
    EXPECT_EQ(std::count_if(faults.begin(), faults.end(),
                            [](const ControlRow& row) { return !row.problem.empty(); }),
              1)
        << found;
}

// The judgement over facts: a switch Space does not flip, a radio group whose every option is
// a Tab stop or whose arrows choose nothing, a picker without a label, a push button that says
// "selected".
TEST(ControlTable, JudgesEachKindOfControl) {
    struct Case {
        const char* what;
        ControlFacts facts;
        std::string problem;
    };
    const std::vector<std::string> checkable{"enabled", "focusable"};
    std::vector<std::string> checked = checkable;
    checked.push_back("checked");
    const std::vector<Case> cases{
        {"a switch Space flips", {.role = "check box", .states = checkable, .after = checked}, ""},
        {"a switch Space leaves",
         {.role = "check box", .states = checkable, .after = checkable},
         "Space does not change its checked state"},
        {"a switch left alone", {.role = "check box", .states = checked}, ""},
        {"a radio group with one stop whose arrow chose",
         {.role = "radio button",
          .states = checked,
          .after = checkable,
          .groupTabStops = 1,
          .arrowChose = true},
         ""},
        {"every option a stop",
         {.role = "radio button", .states = checked, .groupTabStops = 3},
         "each option is its own Tab stop (3 in its group)"},
        {"an arrow that chose nothing",
         {.role = "radio button", .states = checked, .after = checked, .groupTabStops = 1},
         "an arrow key does not move to the next option and choose it"},
        {"a labelled picker", {.role = "combo box", .name = "Casual", .labels = {"Style"}}, ""},
        {"a picker without a label",
         {.role = "combo box", .name = "Casual"},
         "no label: it is read only by its entry"},
        {"a push button that says selected",
         {.role = "push button", .states = {"enabled", "selected"}},
         "a choice read as a push button that says \"selected\": it is a radio button of a "
         "group"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(judge(c.facts).problem, c.problem) << c.what;
    }
}

TEST(Audit, PassesTheSameWindowWithoutItsFaults) {
    ORLUNE_REQUIRE_DESKTOP();
    const std::vector<AuditFinding> findings = auditOf("clean");
    EXPECT_TRUE(findings.empty()) << describe(findings);
}

AuditNode control(std::string path, Role role, std::string name) {
    return {.path = std::move(path),
            .role = std::move(role),
            .name = std::move(name),
            .focusable = true,
            .reached = true};
}

TEST(AuditNodes, NamesRolesReachAndIdentifiers) {
    struct Case {
        const char* what;
        std::vector<AuditNode> nodes;
        std::vector<AuditFinding> expected;
    };
    AuditNode disabled = control("w > push button[0] \"Send\"", "push button", "Send");
    disabled.enabled = false;
    disabled.reached = false;
    AuditNode label{.path = "w > label[0] \"\"", .role = "label"};
    AuditNode unreached = control("w > text[1] \"Title\"", "text", "Title");
    unreached.reached = false;
    AuditNode unreachedPanel{.path = "w > panel[2] \"\"", .role = "panel", .reached = false};
    AuditNode first = control("w > push button[0] \"Copy\"", "push button", "Copy");
    first.id = "copyButton";
    AuditNode second = control("w > push button[1] \"Copy\"", "push button", "Copy");
    second.id = "copyButton";
    AuditNode other = control("w > push button[2] \"Paste\"", "push button", "Paste");
    other.id = "pasteButton";
    const auto unreachedOption = [](std::string path, std::string name) {
        AuditNode option = control(std::move(path), "radio button", std::move(name));
        option.reached = false;
        return option;
    };
    const auto cell = [](std::string path, std::string name) {
        return AuditNode{.path = std::move(path),
                         .role = "table cell",
                         .name = std::move(name),
                         .focusable = true};
    };
    const std::vector<Case> cases{
        {"a named, reached control",
         {control("w > check box[0] \"Keep\"", "check box", "Keep")},
         {}},
        {"a name of spaces is no name",
         {control("w > push button[0] \" \"", "push button", "  ")},
         {{Kind::noName, "w > push button[0] \" \"", "push button"}}},
        {"a focusable object without a role",
         {control("w > [0] \"Thing\"", "", "Thing")},
         {{Kind::noRole, "w > [0] \"Thing\"", ""}}},
        {"what cannot take the focus needs no name", {label}, {}},
        {"a disabled control need not be reachable", {disabled}, {}},
        {"an unreached field", {unreached}, {{Kind::notReachableByTab, unreached.path, ""}}},
        {"an unreached container is no control", {unreachedPanel}, {}},
        {"a radio group's other options are reached with it",
         {control("w > panel[0] \"Trigger\" > radio button[0] \"Press\"", "radio button", "Press"),
          unreachedOption("w > panel[0] \"Trigger\" > radio button[1] \"Hold\"", "Hold")},
         {}},
        {"a radio group Tab never reached",
         {unreachedOption("w > panel[1] \"Scope\" > radio button[0] \"Personal\"", "Personal"),
          control("w > panel[2] \"Other\" > radio button[0] \"Team\"", "radio button", "Team")},
         {{Kind::notReachableByTab, "w > panel[1] \"Scope\" > radio button[0] \"Personal\"", ""}}},
        {"an empty cell beside a named one is empty data",
         {cell("w > tree[0] \"Files\" > table cell[0] \"a.wav\"", "a.wav"),
          cell("w > tree[0] \"Files\" > table cell[1] \"\"", "")},
         {}},
        {"a view whose items all say nothing",
         {cell("w > list[0] \"Library\" > table cell[0] \"\"", ""),
          cell("w > list[0] \"Library\" > table cell[1] \"\"", "")},
         {{Kind::noName, "w > list[0] \"Library\"", "none of its 2 items has a name"}}},
        {"an identifier used twice",
         {first, second, other},
         {{Kind::duplicateIdentifier, second.path, "\"copyButton\" is also " + first.path}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(auditNodes(c.nodes), c.expected) << c.what;
    }
}

} // namespace
} // namespace orlune::acceptance
