#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// libatspi's types, kept out of the journeys' includes.
typedef struct _AtspiAccessible AtspiAccessible;

namespace orlune::acceptance {

using namespace std::chrono_literals;

// The accessibility roles and states the harness asks about, by their AT-SPI names (what a
// screen reader and `dumpTree` print): "push button", "check box", "text", "dialog"...
using Role = std::string;

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// One object of an application's accessibility tree, as a screen reader reaches it over the
// accessibility bus. Every read asks the application (nothing is cached), so a wait sees changes.
// Empty when a search found nothing; reads of an empty element give empty values.
class Element {
public:
    Element() = default;
    // Adopts one reference of `accessible` (may be null).
    explicit Element(AtspiAccessible* accessible);
    Element(const Element& other);
    Element& operator=(const Element& other);
    Element(Element&& other) noexcept;
    Element& operator=(Element&& other) noexcept;
    ~Element();

    explicit operator bool() const { return accessible_ != nullptr; }

    Role role() const;
    std::string name() const;
    std::string description() const;
    // The names of the objects that label it (its "labelled by" relation): how a Qt combo box,
    // which is named by its current entry, says what it is for.
    std::vector<std::string> labels() const;
    // The identifier the toolkit gives the object: the AT-SPI accessible id, else an "id"
    // attribute (web pages). Empty where the toolkit exposes none (Qt 6.4 exposes no id).
    std::string id() const;
    // A state by its AT-SPI name: "focused", "focusable", "enabled", "showing", "checked"...
    bool is(const std::string& state) const;
    std::vector<std::string> states() const;
    // What the object shows as text (its text interface), else its name.
    std::string text() const;
    // The current value of a slider, spin box or progress bar.
    std::optional<double> value() const;
    std::optional<Rect> extents() const;
    pid_t processId() const;

    Element parent() const;
    std::vector<Element> children() const;
    int indexInParent() const;
    // The top-level window (frame, dialog, window...) this object is in; itself for one.
    Element window() const;
    // Its place in the tree from the application down, one step per level:
    // `application "Orlune" > dialog[0] "Import Audio" > push button[3] "Open"`.
    std::string path() const;

    // The object's action names ("Press", "Toggle", "SetFocus"...); `act` performs one.
    std::vector<std::string> actions() const;
    bool act(const std::string& action) const;
    // Gives the object the keyboard focus through the accessibility bus.
    bool grabFocus() const;

    // The same object of the same application.
    bool isSame(const Element& other) const;
    AtspiAccessible* raw() const { return accessible_; }

private:
    AtspiAccessible* accessible_ = nullptr;
};

// What a search looks for; unset fields match anything. By default only what is showing.
struct Match {
    std::optional<Role> role;
    std::optional<std::string> name;
    std::optional<std::string> id;
    // What a screen reader reads after the name.
    std::optional<std::string> description;
    // One of the names of what labels it: how a combo box, named by its current entry, is told
    // from the others.
    std::optional<std::string> label;
    bool showingOnly = true;

    bool matches(const Element& element) const;
    std::string describe() const;
};

// The accessibility bus is there and libatspi is set up (once per process).
bool accessibilityAvailable();

// Searches below `root` (depth first, `root` itself included).
Element find(const Element& root, const Match& match);
std::vector<Element> findAll(const Element& root, const Match& match);
// Searches until something matches or `timeout` passes, with Qt's loop running meanwhile.
Element waitFor(const Element& root, const Match& match, std::chrono::milliseconds timeout = 30s);
// The focused object below `root`, the deepest when several say so; a list's row only when no
// other control says so (Qt marks every list's current row focused).
Element focused(const Element& root);

// The applications on the accessibility bus.
std::vector<Element> applications();
// The application that process `pid` put on the bus, waited for.
Element waitForApplication(pid_t pid, std::chrono::milliseconds timeout = 60s);

// One line per object below `root`: path, role, name, identifier, states and text.
std::string dumpTree(const Element& root);

} // namespace orlune::acceptance
