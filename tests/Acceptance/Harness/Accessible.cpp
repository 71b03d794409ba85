#include "tests/Acceptance/Harness/Accessible.hpp"

#include "tests/Orlune_Vesk/Support/DesktopTesting.hpp"

#include <atspi/atspi.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <utility>

namespace orlune::acceptance {

namespace {

// A loaded sanitizer build answers slowly; the library's 800 ms would read as a missing object.
constexpr int kCallTimeoutMs = 15000;
constexpr int kMaxDepth = 60;

struct Error {
    GError* error = nullptr;
    ~Error() { g_clear_error(&error); }
    GError** operator&() { return &error; }
    bool failed() const { return error != nullptr; }
};

// A string libatspi hands over.
std::string take(gchar* text) {
    std::string out = text != nullptr ? text : "";
    g_free(text);
    return out;
}

template <typename T>
struct Ref {
    T* p;
    explicit Ref(T* pointer)
        : p(pointer) {}
    ~Ref() {
        if (p != nullptr) {
            g_object_unref(p);
        }
    }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
};

bool initialise() {
    static const bool ready = [] {
        if (std::getenv("DISPLAY") == nullptr) {
            return false;
        }
        const int status = atspi_init();
        atspi_set_timeout(kCallTimeoutMs, kCallTimeoutMs * 2);
        return status == 0 || status == 1;
    }();
    return ready;
}

void walk(const Element& node, int depth, const std::function<bool(const Element&, int)>& visit) {
    if (!node || depth > kMaxDepth || !visit(node, depth)) {
        return;
    }
    for (const Element& child : node.children()) {
        walk(child, depth + 1, visit);
    }
}

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '\n') {
            out += "\\n";
        } else {
            if (c == '"' || c == '\\') {
                out += '\\';
            }
            out += c;
        }
    }
    return out + "\"";
}

} // namespace

Element::Element(AtspiAccessible* accessible)
    : accessible_(accessible) {}

Element::Element(const Element& other)
    : accessible_(other.accessible_ != nullptr
                      ? static_cast<AtspiAccessible*>(g_object_ref(other.accessible_))
                      : nullptr) {}

Element& Element::operator=(const Element& other) {
    if (this != &other) {
        Element copy(other);
        std::swap(accessible_, copy.accessible_);
    }
    return *this;
}

Element::Element(Element&& other) noexcept
    : accessible_(std::exchange(other.accessible_, nullptr)) {}

Element& Element::operator=(Element&& other) noexcept {
    std::swap(accessible_, other.accessible_);
    return *this;
}

Element::~Element() {
    if (accessible_ != nullptr) {
        g_object_unref(accessible_);
    }
}

Role Element::role() const {
    if (accessible_ == nullptr) {
        return {};
    }
    Error error;
    return take(atspi_accessible_get_role_name(accessible_, &error));
}

std::string Element::name() const {
    if (accessible_ == nullptr) {
        return {};
    }
    Error error;
    return take(atspi_accessible_get_name(accessible_, &error));
}

std::string Element::description() const {
    if (accessible_ == nullptr) {
        return {};
    }
    Error error;
    return take(atspi_accessible_get_description(accessible_, &error));
}

std::vector<std::string> Element::labels() const {
    std::vector<std::string> out;
    if (accessible_ == nullptr) {
        return out;
    }
    Error error;
    GArray* relations = atspi_accessible_get_relation_set(accessible_, &error);
    if (relations == nullptr) {
        return out;
    }
    for (guint i = 0; i < relations->len; ++i) {
        AtspiRelation* relation = g_array_index(relations, AtspiRelation*, i);
        if (atspi_relation_get_relation_type(relation) == ATSPI_RELATION_LABELLED_BY) {
            for (gint t = 0; t < atspi_relation_get_n_targets(relation); ++t) {
                out.push_back(Element(atspi_relation_get_target(relation, t)).name());
            }
        }
        g_object_unref(relation);
    }
    g_array_free(relations, TRUE);
    return out;
}

std::string Element::id() const {
    if (accessible_ == nullptr) {
        return {};
    }
    Error error;
    std::string id = take(atspi_accessible_get_accessible_id(accessible_, &error));
    if (!id.empty()) {
        return id;
    }
    Error attributesError;
    GHashTable* attributes = atspi_accessible_get_attributes(accessible_, &attributesError);
    if (attributes != nullptr) {
        if (const auto* value = static_cast<const char*>(g_hash_table_lookup(attributes, "id"))) {
            id = value;
        }
        g_hash_table_unref(attributes);
    }
    return id;
}

std::vector<std::string> Element::states() const {
    std::vector<std::string> out;
    if (accessible_ == nullptr) {
        return out;
    }
    Ref<AtspiStateSet> set(atspi_accessible_get_state_set(accessible_));
    if (set.p == nullptr) {
        return out;
    }
    GArray* states = atspi_state_set_get_states(set.p);
    GEnumClass* names = G_ENUM_CLASS(g_type_class_ref(atspi_state_type_get_type()));
    for (guint i = 0; i < states->len; ++i) {
        const GEnumValue* value = g_enum_get_value(names, g_array_index(states, gint, i));
        if (value != nullptr) {
            out.emplace_back(value->value_nick);
        }
    }
    g_type_class_unref(names);
    g_array_free(states, TRUE);
    return out;
}

bool Element::is(const std::string& state) const {
    for (const std::string& s : states()) {
        if (s == state) {
            return true;
        }
    }
    return false;
}

std::string Element::text() const {
    if (accessible_ == nullptr) {
        return {};
    }
    Ref<AtspiText> text(atspi_accessible_get_text_iface(accessible_));
    if (text.p == nullptr) {
        return name();
    }
    Error error;
    return take(atspi_text_get_text(text.p, 0, -1, &error));
}

std::optional<double> Element::value() const {
    if (accessible_ == nullptr) {
        return std::nullopt;
    }
    Ref<AtspiValue> value(atspi_accessible_get_value_iface(accessible_));
    if (value.p == nullptr) {
        return std::nullopt;
    }
    Error error;
    const double current = atspi_value_get_current_value(value.p, &error);
    if (error.failed()) {
        return std::nullopt;
    }
    return current;
}

std::optional<Rect> Element::extents() const {
    if (accessible_ == nullptr) {
        return std::nullopt;
    }
    Ref<AtspiComponent> component(atspi_accessible_get_component_iface(accessible_));
    if (component.p == nullptr) {
        return std::nullopt;
    }
    Error error;
    AtspiRect* rect = atspi_component_get_extents(component.p, ATSPI_COORD_TYPE_SCREEN, &error);
    if (rect == nullptr) {
        return std::nullopt;
    }
    const Rect out{rect->x, rect->y, rect->width, rect->height};
    g_free(rect);
    return out;
}

pid_t Element::processId() const {
    if (accessible_ == nullptr) {
        return 0;
    }
    Error error;
    return static_cast<pid_t>(atspi_accessible_get_process_id(accessible_, &error));
}

Element Element::parent() const {
    if (accessible_ == nullptr) {
        return {};
    }
    Error error;
    return Element(atspi_accessible_get_parent(accessible_, &error));
}

std::vector<Element> Element::children() const {
    std::vector<Element> out;
    if (accessible_ == nullptr) {
        return out;
    }
    Error error;
    const gint count = atspi_accessible_get_child_count(accessible_, &error);
    for (gint i = 0; i < count; ++i) {
        Error childError;
        if (AtspiAccessible* child =
                atspi_accessible_get_child_at_index(accessible_, i, &childError)) {
            out.emplace_back(child);
        }
    }
    return out;
}

int Element::indexInParent() const {
    if (accessible_ == nullptr) {
        return -1;
    }
    Error error;
    return atspi_accessible_get_index_in_parent(accessible_, &error);
}

Element Element::window() const {
    Element node = *this;
    for (int depth = 0; node && depth < kMaxDepth; ++depth) {
        const Element up = node.parent();
        if (!up || up.role() == "application" || up.role() == "desktop frame") {
            return node.role() == "application" ? Element() : node;
        }
        node = up;
    }
    return {};
}

std::string Element::path() const {
    std::vector<std::string> steps;
    Element node = *this;
    for (int depth = 0; node && depth < kMaxDepth; ++depth) {
        const Role role = node.role();
        if (role == "desktop frame") {
            break;
        }
        std::string step = role;
        if (role != "application") {
            step += "[" + std::to_string(node.indexInParent()) + "]";
        }
        steps.push_back(step + " " + quoted(node.name()));
        node = node.parent();
    }
    std::string out;
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
        out += (out.empty() ? "" : " > ") + *it;
    }
    return out;
}

std::vector<std::string> Element::actions() const {
    std::vector<std::string> out;
    if (accessible_ == nullptr) {
        return out;
    }
    Ref<AtspiAction> action(atspi_accessible_get_action_iface(accessible_));
    if (action.p == nullptr) {
        return out;
    }
    Error error;
    const gint count = atspi_action_get_n_actions(action.p, &error);
    for (gint i = 0; i < count; ++i) {
        Error nameError;
        out.push_back(take(atspi_action_get_action_name(action.p, i, &nameError)));
    }
    return out;
}

bool Element::act(const std::string& name) const {
    const std::vector<std::string> names = actions();
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) {
            Ref<AtspiAction> action(atspi_accessible_get_action_iface(accessible_));
            Error error;
            return atspi_action_do_action(action.p, static_cast<gint>(i), &error) &&
                   !error.failed();
        }
    }
    return false;
}

bool Element::grabFocus() const {
    if (accessible_ == nullptr) {
        return false;
    }
    Ref<AtspiComponent> component(atspi_accessible_get_component_iface(accessible_));
    if (component.p == nullptr) {
        return false;
    }
    Error error;
    return atspi_component_grab_focus(component.p, &error) && !error.failed();
}

bool Element::isSame(const Element& other) const {
    if (accessible_ == nullptr || other.accessible_ == nullptr) {
        return false;
    }
    const AtspiObject* a = ATSPI_OBJECT(accessible_);
    const AtspiObject* b = ATSPI_OBJECT(other.accessible_);
    if (a->path == nullptr || b->path == nullptr || a->app == nullptr || b->app == nullptr ||
        a->app->bus_name == nullptr || b->app->bus_name == nullptr) {
        return false;
    }
    return std::strcmp(a->path, b->path) == 0 &&
           std::strcmp(a->app->bus_name, b->app->bus_name) == 0;
}

bool Match::matches(const Element& element) const {
    if (!element) {
        return false;
    }
    if (role && element.role() != *role) {
        return false;
    }
    if (name && element.name() != *name) {
        return false;
    }
    if (id && element.id() != *id) {
        return false;
    }
    if (description && element.description() != *description) {
        return false;
    }
    if (label) {
        const std::vector<std::string> labels = element.labels();
        if (std::find(labels.begin(), labels.end(), *label) == labels.end()) {
            return false;
        }
    }
    return !showingOnly || element.is("showing");
}

std::string Match::describe() const {
    std::string out;
    const auto add = [&out](const std::string& part) { out += (out.empty() ? "" : " ") + part; };
    if (role) {
        add("role " + quoted(*role));
    }
    if (name) {
        add("name " + quoted(*name));
    }
    if (id) {
        add("id " + quoted(*id));
    }
    if (description) {
        add("description " + quoted(*description));
    }
    if (label) {
        add("labelled by " + quoted(*label));
    }
    return out.empty() ? "anything" : out;
}

bool accessibilityAvailable() {
    return initialise();
}

Element find(const Element& root, const Match& match) {
    Element found;
    walk(root, 0, [&](const Element& node, int) {
        if (found) {
            return false;
        }
        if (match.matches(node)) {
            found = node;
            return false;
        }
        return true;
    });
    return found;
}

std::vector<Element> findAll(const Element& root, const Match& match) {
    std::vector<Element> out;
    walk(root, 0, [&](const Element& node, int) {
        if (match.matches(node)) {
            out.push_back(node);
        }
        return true;
    });
    return out;
}

Element waitFor(const Element& root, const Match& match, std::chrono::milliseconds timeout) {
    Element found;
    desktoptest::spinUntil(
        [&] {
            found = find(root, match);
            return static_cast<bool>(found);
        },
        timeout);
    return found;
}

Element focused(const Element& root) {
    // Qt marks the current row of every list focused, whether the list has the keyboard or not:
    // a focused control that is no row is the one with the keyboard.
    const auto isRow = [](const Role& role) {
        return role == "list item" || role == "table cell" || role == "tree item" ||
               role == "table row";
    };
    Element deepest;
    Element deepestRow;
    int deepestDepth = -1;
    int deepestRowDepth = -1;
    walk(root, 0, [&](const Element& node, int depth) {
        if (node.is("focused")) {
            if (isRow(node.role())) {
                if (depth > deepestRowDepth) {
                    deepestRow = node;
                    deepestRowDepth = depth;
                }
            } else if (depth > deepestDepth) {
                deepest = node;
                deepestDepth = depth;
            }
        }
        return true;
    });
    return deepest ? deepest : deepestRow;
}

std::vector<Element> applications() {
    std::vector<Element> out;
    if (!initialise()) {
        return out;
    }
    const Element desktop(atspi_get_desktop(0));
    out = desktop.children();
    for (const Element& app : out) {
        // Live reads: a wait must see a name or state change at once, events or not.
        atspi_accessible_set_cache_mask(app.raw(), ATSPI_CACHE_NONE);
    }
    return out;
}

Element waitForApplication(pid_t pid, std::chrono::milliseconds timeout) {
    Element found;
    desktoptest::spinUntil(
        [&] {
            for (const Element& app : applications()) {
                // The bus daemon answers this, so a hung application cannot hold the search.
                if (app.processId() == pid && app.children().size() > 0) {
                    found = app;
                    return true;
                }
            }
            return false;
        },
        timeout);
    return found;
}

std::string dumpTree(const Element& root) {
    std::ostringstream out;
    walk(root, 0, [&](const Element& node, int depth) {
        out << std::string(static_cast<std::size_t>(depth) * 2, ' ') << node.role() << " "
            << quoted(node.name());
        if (const std::string id = node.id(); !id.empty()) {
            out << " id=" << quoted(id);
        }
        if (const std::string description = node.description(); !description.empty()) {
            out << " description=" << quoted(description);
        }
        for (const std::string& label : node.labels()) {
            out << " labelled-by=" << quoted(label);
        }
        std::string states;
        for (const std::string& state : node.states()) {
            states += (states.empty() ? "" : ",") + state;
        }
        out << " [" << states << "]";
        if (const std::string text = node.text(); !text.empty() && text != node.name()) {
            out << " text=" << quoted(text);
        }
        if (const auto rect = node.extents()) {
            out << " at " << rect->x << "," << rect->y << " " << rect->width << "x" << rect->height;
        }
        out << "\n";
        return true;
    });
    return out.str();
}

} // namespace orlune::acceptance
