#include "bench/delivery/FieldReader.hpp"

#include <atspi/atspi.h>

namespace orlune::bench {

namespace {

// The focused object with editable text under `node`, depth first.
AtspiAccessible* focusedText(AtspiAccessible* node, int depth) {
    if (depth > 30) {
        return nullptr;
    }
    AtspiStateSet* states = atspi_accessible_get_state_set(node);
    const bool focused = states != nullptr && atspi_state_set_contains(states, ATSPI_STATE_FOCUSED);
    if (states != nullptr) {
        g_object_unref(states);
    }
    AtspiEditableText* editable = atspi_accessible_get_editable_text_iface(node);
    if (editable != nullptr) {
        g_object_unref(editable);
        if (focused) {
            return static_cast<AtspiAccessible*>(g_object_ref(node));
        }
    }
    const gint count = atspi_accessible_get_child_count(node, nullptr);
    for (gint i = 0; i < count; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, nullptr);
        if (child == nullptr) {
            continue;
        }
        AtspiAccessible* found = focusedText(child, depth + 1);
        g_object_unref(child);
        if (found != nullptr) {
            return found;
        }
    }
    return nullptr;
}

} // namespace

FieldReader::FieldReader(pid_t pid)
    : pid_(pid) {
    atspi_init();
}

FieldReader::~FieldReader() {
    if (field_ != nullptr) {
        g_object_unref(field_);
    }
}

bool FieldReader::found() {
    if (field_ != nullptr) {
        return true;
    }
    AtspiAccessible* desktop = atspi_get_desktop(0);
    const gint count = atspi_accessible_get_child_count(desktop, nullptr);
    for (gint i = 0; i < count && field_ == nullptr; ++i) {
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
        if (app == nullptr) {
            continue;
        }
        if (static_cast<pid_t>(atspi_accessible_get_process_id(app, nullptr)) == pid_) {
            field_ = focusedText(app, 0);
        }
        g_object_unref(app);
    }
    g_object_unref(desktop);
    return field_ != nullptr;
}

std::string FieldReader::text() {
    if (!found()) {
        return {};
    }
    AtspiText* iface = atspi_accessible_get_text_iface(field_);
    if (iface == nullptr) {
        return {};
    }
    gchar* text = atspi_text_get_text(iface, 0, -1, nullptr);
    g_object_unref(iface);
    std::string out = text != nullptr ? text : "";
    g_free(text);
    return out;
}

} // namespace orlune::bench
