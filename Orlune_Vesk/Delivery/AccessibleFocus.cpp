#include "Orlune_Vesk/Delivery/AccessibleFocus.hpp"

#include "Core/Insertion/SeparatingSpace.hpp"
#include "Core/Log/OrluneLog.hpp"
#include "Orlune_Vesk/Delivery/AccessibilityConnections.hpp"
#include "Orlune_Vesk/Delivery/DesktopQueryThread.hpp"

#include <atspi/atspi.h>
#include <gio/gio.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace orlune {

namespace {

// A frozen or busy application must not hold delivery up for the library's 25 s default: a
// field that does not answer within this is left for the paste, which needs nothing of it.
// A responsive toolkit answers in a few milliseconds, a loaded browser in a few hundred.
constexpr int kCallTimeoutMs = 1000;
// What is read before the insertion point: enough for the separating blank's rule.
constexpr int kBeforeCharacters = 2;
constexpr int kMaxVisited = 4000;
constexpr int kMaxDepth = 40;

struct ErrorSlot {
    GError* error = nullptr;
    ~ErrorSlot() { g_clear_error(&error); }
    GError** operator&() { return &error; }
    bool failed() const { return error != nullptr; }
};

template <typename T>
struct GObjectRef {
    T* p = nullptr;
    explicit GObjectRef(T* ptr)
        : p(ptr) {}
    ~GObjectRef() {
        if (p != nullptr) {
            g_object_unref(p);
        }
    }
    GObjectRef(const GObjectRef&) = delete;
    GObjectRef& operator=(const GObjectRef&) = delete;
    T* release() {
        T* out = p;
        p = nullptr;
        return out;
    }
};

bool hasState(AtspiAccessible* accessible, AtspiStateType state) {
    GObjectRef<AtspiStateSet> states(atspi_accessible_get_state_set(accessible));
    return states.p != nullptr && atspi_state_set_contains(states.p, state);
}

bool isFocused(AtspiAccessible* accessible) {
    return hasState(accessible, ATSPI_STATE_FOCUSED);
}

// Code points, the unit of AT-SPI's text offsets.
int characterCount(const std::string& text) {
    int count = 0;
    for (const char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++count;
        }
    }
    return count;
}

// Every run of white space as one blank, as single-line fields store a line break.
std::string flattened(const std::string& text) {
    std::string out;
    bool blank = false;
    for (const char c : text) {
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
            if (!blank) {
                out.push_back(' ');
            }
            blank = true;
        } else {
            out.push_back(c);
            blank = false;
        }
    }
    return out;
}

bool isEditableNode(AtspiAccessible* accessible) {
    GObjectRef<AtspiEditableText> editable(atspi_accessible_get_editable_text_iface(accessible));
    return editable.p != nullptr;
}

// Depth first, the focused object deepest in the tree (a window and its field may both say
// so); a focused editable text wins over the focused viewport inside it (Qt's text editors).
AtspiAccessible* findFocused(AtspiAccessible* node, int depth, int& visited) {
    if (depth > kMaxDepth || ++visited > kMaxVisited) {
        return nullptr;
    }
    ErrorSlot error;
    const gint count = atspi_accessible_get_child_count(node, &error);
    if (error.failed()) {
        return nullptr;
    }
    for (gint i = 0; i < count; ++i) {
        ErrorSlot childError;
        GObjectRef<AtspiAccessible> child(
            atspi_accessible_get_child_at_index(node, i, &childError));
        if (child.p == nullptr) {
            continue;
        }
        GObjectRef<AtspiAccessible> inner(findFocused(child.p, depth + 1, visited));
        if (inner.p != nullptr &&
            (isEditableNode(inner.p) || !isFocused(child.p) || !isEditableNode(child.p))) {
            return inner.release();
        }
        if (isFocused(child.p)) {
            return child.release();
        }
    }
    return nullptr;
}

// The focused objects under `root` as the application itself finds them (one call, where the
// toolkit implements the collection interface: GTK's bridge, browsers): the deepest editable
// one, else the deepest. None when the interface is missing or fails; then the tree is walked.
std::optional<AtspiAccessible*> askCollection(AtspiAccessible* root) {
    GObjectRef<AtspiCollection> collection(atspi_accessible_get_collection_iface(root));
    if (collection.p == nullptr) {
        return std::nullopt;
    }
    GObjectRef<AtspiStateSet> focused(atspi_state_set_new(nullptr));
    atspi_state_set_add(focused.p, ATSPI_STATE_FOCUSED);
    GObjectRef<AtspiMatchRule> rule(atspi_match_rule_new(
        focused.p, ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_ALL, nullptr,
        ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_ALL, FALSE));
    ErrorSlot error;
    GArray* matches = atspi_collection_get_matches(
        collection.p, rule.p, ATSPI_Collection_SORT_ORDER_CANONICAL, 0, TRUE, &error);
    if (matches == nullptr || error.failed()) {
        if (matches != nullptr) {
            g_array_free(matches, TRUE);
        }
        return std::nullopt;
    }
    AtspiAccessible* best = nullptr;
    bool bestEditable = false;
    for (guint i = 0; i < matches->len; ++i) {
        AtspiAccessible* match = g_array_index(matches, AtspiAccessible*, i);
        const bool editable = match != nullptr && isEditableNode(match);
        // Canonical order: later is deeper.
        if (match != nullptr && (editable || !bestEditable)) {
            best = match;
            bestEditable = editable;
        }
    }
    if (best != nullptr) {
        g_object_ref(best);
    }
    for (guint i = 0; i < matches->len; ++i) {
        if (AtspiAccessible* match = g_array_index(matches, AtspiAccessible*, i)) {
            g_object_unref(match);
        }
    }
    g_array_free(matches, TRUE);
    return best;
}

} // namespace

AccessibleElement::AccessibleElement(_AtspiAccessible* accessible)
    : accessible_(accessible) {}

AccessibleElement::~AccessibleElement() {
    if (accessible_ == nullptr) {
        return;
    }
    // The last reference disposes of libatspi's cache entry, which only its thread may touch.
    DesktopQueryThread& thread = DesktopQueryThread::accessibility();
    if (thread.isCurrent()) {
        g_object_unref(accessible_);
    } else {
        thread.post([accessible = accessible_] { g_object_unref(accessible); });
    }
}

AccessibleElement::AccessibleElement(const AccessibleElement& other)
    : accessible_(other.accessible_ != nullptr
                      ? static_cast<_AtspiAccessible*>(g_object_ref(other.accessible_))
                      : nullptr) {}

AccessibleElement& AccessibleElement::operator=(const AccessibleElement& other) {
    if (this != &other) {
        AccessibleElement copy(other);
        std::swap(accessible_, copy.accessible_);
    }
    return *this;
}

bool AccessibleElement::isSame(const AccessibleElement& other) const {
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

bool AccessibleFocus::busEnabled() {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
        g_clear_error(&error);
        return false;
    }
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.a11y.Status", "IsEnabled"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, &error);
    g_object_unref(bus);
    if (reply == nullptr) {
        g_clear_error(&error);
        return false;
    }
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    const bool enabled = value != nullptr && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) &&
                         g_variant_get_boolean(value) != 0;
    if (value != nullptr) {
        g_variant_unref(value);
    }
    g_variant_unref(reply);
    return enabled;
}

bool AccessibleFocus::ensureInitialised() {
    static const bool ready = [] {
        const int status = atspi_init();
        // libatspi's sources move to this thread's own context, which only this thread runs
        // (set before the init, libatspi 2.46 unrefs sources it never made).
        atspi_set_main_context(g_main_context_get_thread_default());
        atspi_set_timeout(kCallTimeoutMs, kCallTimeoutMs * 2);
        if (!AccessibilityConnections::redirected()) {
            OrluneLog::insertion().error(
                "libatspi keeps applications' own connections on the GUI thread's context; "
                "answers from GTK applications and browsers may be lost");
        }
        return status == 0 || status == 1;
    }();
    return ready;
}

std::optional<AccessibleElement> AccessibleFocus::focusedElement(pid_t pid) {
    if (pid <= 0 || pid == ::getpid() || !ensureInitialised()) {
        return std::nullopt;
    }
    GObjectRef<AtspiAccessible> desktop(atspi_get_desktop(0));
    if (desktop.p == nullptr) {
        return std::nullopt;
    }
    ErrorSlot error;
    const gint count = atspi_accessible_get_child_count(desktop.p, &error);
    for (gint i = 0; i < count; ++i) {
        ErrorSlot childError;
        GObjectRef<AtspiAccessible> app(
            atspi_accessible_get_child_at_index(desktop.p, i, &childError));
        if (app.p == nullptr) {
            continue;
        }
        // The bus daemon answers this, not the application, so it is safe for every entry.
        ErrorSlot pidError;
        const guint appPid = atspi_accessible_get_process_id(app.p, &pidError);
        if (pidError.failed() || static_cast<pid_t>(appPid) != pid) {
            continue;
        }
        if (const std::optional<AtspiAccessible*> asked = askCollection(app.p)) {
            if (*asked == nullptr) {
                return std::nullopt;
            }
            return AccessibleElement(*asked);
        }
        // The active window first: a large application need not be walked whole.
        int visited = 0;
        ErrorSlot windowsError;
        const gint windows = atspi_accessible_get_child_count(app.p, &windowsError);
        for (gint w = 0; w < windows; ++w) {
            ErrorSlot windowError;
            GObjectRef<AtspiAccessible> window(
                atspi_accessible_get_child_at_index(app.p, w, &windowError));
            if (window.p == nullptr || !hasState(window.p, ATSPI_STATE_ACTIVE)) {
                continue;
            }
            if (AtspiAccessible* focused = findFocused(window.p, 1, visited)) {
                return AccessibleElement(focused);
            }
        }
        visited = 0;
        if (AtspiAccessible* focused = findFocused(app.p, 0, visited)) {
            return AccessibleElement(focused);
        }
    }
    return std::nullopt;
}

bool AccessibleFocus::isEditable(const AccessibleElement& element) {
    GObjectRef<AtspiEditableText> editable(atspi_accessible_get_editable_text_iface(element.get()));
    return editable.p != nullptr;
}

bool AccessibleFocus::hasFocus(const AccessibleElement& element) {
    return element.get() != nullptr && isFocused(element.get());
}

namespace {

std::optional<std::string> textBefore(AtspiText* text, int offset) {
    if (offset <= 0) {
        return std::string();
    }
    ErrorSlot error;
    gchar* found =
        atspi_text_get_text(text, std::max(0, offset - kBeforeCharacters), offset, &error);
    if (found == nullptr || error.failed()) {
        g_free(found);
        return std::nullopt;
    }
    std::string out(found);
    g_free(found);
    return out;
}

} // namespace

std::optional<AccessibleFocus::InsertionPoint>
AccessibleFocus::insertionPoint(const AccessibleElement& element) {
    GObjectRef<AtspiText> textIface(atspi_accessible_get_text_iface(element.get()));
    if (textIface.p == nullptr) {
        return std::nullopt;
    }
    std::optional<int> offset;
    ErrorSlot selectionError;
    const gint selections = atspi_text_get_n_selections(textIface.p, &selectionError);
    if (!selectionError.failed() && selections > 0) {
        ErrorSlot rangeError;
        AtspiRange* range = atspi_text_get_selection(textIface.p, 0, &rangeError);
        if (range != nullptr) {
            const int start = std::min(range->start_offset, range->end_offset);
            const bool selected = range->end_offset != range->start_offset;
            g_free(range);
            if (selected && !rangeError.failed()) {
                offset = start;
            }
        }
    }
    if (!offset) {
        ErrorSlot caretError;
        const gint caret = atspi_text_get_caret_offset(textIface.p, &caretError);
        if (caretError.failed() || caret < 0) {
            return std::nullopt;
        }
        offset = caret;
    }
    return InsertionPoint{*offset, textBefore(textIface.p, *offset)};
}

std::optional<AccessibleFocus::Inserted>
AccessibleFocus::insertText(const AccessibleElement& element, const std::string& text) {
    GObjectRef<AtspiEditableText> editable(atspi_accessible_get_editable_text_iface(element.get()));
    GObjectRef<AtspiText> textIface(atspi_accessible_get_text_iface(element.get()));
    if (editable.p == nullptr || textIface.p == nullptr) {
        return std::nullopt;
    }
    gint position = 0;
    ErrorSlot selectionError;
    const gint selections = atspi_text_get_n_selections(textIface.p, &selectionError);
    bool replaced = false;
    if (!selectionError.failed() && selections > 0) {
        ErrorSlot rangeError;
        AtspiRange* range = atspi_text_get_selection(textIface.p, 0, &rangeError);
        if (range != nullptr && range->end_offset > range->start_offset) {
            ErrorSlot deleteError;
            if (atspi_editable_text_delete_text(editable.p, range->start_offset, range->end_offset,
                                                &deleteError) &&
                !deleteError.failed()) {
                position = range->start_offset;
                replaced = true;
            }
        }
        g_free(range);
    }
    if (!replaced) {
        ErrorSlot caretError;
        position = atspi_text_get_caret_offset(textIface.p, &caretError);
        if (caretError.failed() || position < 0) {
            position = 0;
        }
    }
    const std::string spaced = SeparatingSpace::joined(textBefore(textIface.p, position), text);
    ErrorSlot insertError;
    const gboolean ok = atspi_editable_text_insert_text(
        editable.p, position, spaced.c_str(), static_cast<gint>(spaced.size()), &insertError);
    if (!ok || insertError.failed()) {
        return std::nullopt;
    }
    return Inserted{position, spaced};
}

bool AccessibleFocus::holdsText(const AccessibleElement& element, int offset,
                                const std::string& text) {
    GObjectRef<AtspiText> textIface(atspi_accessible_get_text_iface(element.get()));
    if (textIface.p == nullptr || offset < 0) {
        return false;
    }
    ErrorSlot error;
    gchar* found = atspi_text_get_text(textIface.p, offset, offset + characterCount(text), &error);
    if (found == nullptr) {
        return false;
    }
    const std::string there(found);
    g_free(found);
    return !error.failed() && (there == text || flattened(there) == flattened(text));
}

} // namespace orlune
