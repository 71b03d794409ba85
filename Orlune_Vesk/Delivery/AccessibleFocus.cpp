#include "Orlune_Vesk/Delivery/AccessibleFocus.hpp"

#include <atspi/atspi.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <cstring>
#include <vector>

namespace orlune {

namespace {

// A slow application must not hold delivery up for the library's 25 s default.
constexpr int kCallTimeoutMs = 1500;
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

bool isFocused(AtspiAccessible* accessible) {
    GObjectRef<AtspiStateSet> states(atspi_accessible_get_state_set(accessible));
    return states.p != nullptr && atspi_state_set_contains(states.p, ATSPI_STATE_FOCUSED);
}

// Depth first, the focused object deepest in the tree (a window and its field may both say so).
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
        if (AtspiAccessible* inner = findFocused(child.p, depth + 1, visited)) {
            return inner;
        }
        if (isFocused(child.p)) {
            return child.release();
        }
    }
    return nullptr;
}

} // namespace

AccessibleElement::AccessibleElement(_AtspiAccessible* accessible)
    : accessible_(accessible) {}

AccessibleElement::~AccessibleElement() {
    if (accessible_ != nullptr) {
        g_object_unref(accessible_);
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
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled");
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 2000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return false;
    }
    QVariant value = reply.arguments().first();
    if (value.canConvert<QDBusVariant>()) {
        value = value.value<QDBusVariant>().variant();
    }
    return value.toBool();
}

bool AccessibleFocus::ensureInitialised() {
    static const bool ready = [] {
        const int status = atspi_init();
        atspi_set_timeout(kCallTimeoutMs, kCallTimeoutMs * 2);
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
        int visited = 0;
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

bool AccessibleFocus::insertText(const AccessibleElement& element, const std::string& text) {
    GObjectRef<AtspiEditableText> editable(atspi_accessible_get_editable_text_iface(element.get()));
    GObjectRef<AtspiText> textIface(atspi_accessible_get_text_iface(element.get()));
    if (editable.p == nullptr || textIface.p == nullptr) {
        return false;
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
    ErrorSlot insertError;
    const gboolean ok = atspi_editable_text_insert_text(
        editable.p, position, text.c_str(), static_cast<gint>(text.size()), &insertError);
    return ok && !insertError.failed();
}

} // namespace orlune
