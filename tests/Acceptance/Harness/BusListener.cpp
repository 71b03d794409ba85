#include "tests/Acceptance/Harness/BusListener.hpp"

#include "tests/Orlune_Vesk/Support/DesktopTesting.hpp"

#include <atspi/atspi.h>

namespace orlune::acceptance {

namespace {

constexpr const char* kKinds[] = {"object:", "window:", "focus:"};

std::string take(gchar* text) {
    std::string out = text != nullptr ? text : "";
    g_free(text);
    return out;
}

} // namespace

struct BusListener::State {
    pid_t pid = 0;
    AtspiEventListener* listener = nullptr;
    bool registered = false;
    std::vector<BusEvent> events;

    static void received(AtspiEvent* event, void* data) {
        auto* self = static_cast<State*>(data);
        if (event->source != nullptr) {
            GError* error = nullptr;
            const auto pid =
                static_cast<pid_t>(atspi_accessible_get_process_id(event->source, &error));
            g_clear_error(&error);
            if (pid == self->pid) {
                BusEvent out;
                out.type = event->type != nullptr ? event->type : "";
                out.sourceRole = take(atspi_accessible_get_role_name(event->source, &error));
                g_clear_error(&error);
                out.sourceName = take(atspi_accessible_get_name(event->source, &error));
                g_clear_error(&error);
                out.detail1 = event->detail1;
                out.detail2 = event->detail2;
                if (G_VALUE_HOLDS_STRING(&event->any_data)) {
                    const gchar* text = g_value_get_string(&event->any_data);
                    out.text = text != nullptr ? text : "";
                }
                self->events.push_back(std::move(out));
            }
        }
        g_boxed_free(ATSPI_TYPE_EVENT, event);
    }
};

std::string BusEvent::describe() const {
    return type + " from " + sourceRole + " \"" + sourceName + "\" (" + std::to_string(detail1) +
           ", " + std::to_string(detail2) + ") \"" + text + "\"";
}

BusListener::BusListener(pid_t pid)
    : state_(std::make_unique<State>()) {
    state_->pid = pid;
    if (!accessibilityAvailable()) {
        return;
    }
    state_->listener = atspi_event_listener_new(&State::received, state_.get(), nullptr);
    state_->registered = true;
    for (const char* kind : kKinds) {
        GError* error = nullptr;
        if (atspi_event_listener_register(state_->listener, kind, &error) == FALSE) {
            state_->registered = false;
        }
        g_clear_error(&error);
    }
}

BusListener::~BusListener() {
    if (state_->listener == nullptr) {
        return;
    }
    for (const char* kind : kKinds) {
        GError* error = nullptr;
        atspi_event_listener_deregister(state_->listener, kind, &error);
        g_clear_error(&error);
    }
    g_object_unref(state_->listener);
}

bool BusListener::listening() const {
    return state_->registered;
}

std::vector<BusEvent> BusListener::events() const {
    return state_->events;
}

void BusListener::clear() {
    state_->events.clear();
}

bool BusListener::waitFor(const std::function<bool(const BusEvent&)>& match,
                          std::chrono::milliseconds timeout) const {
    return desktoptest::spinUntil(
        [&] {
            for (const BusEvent& event : state_->events) {
                if (match(event)) {
                    return true;
                }
            }
            return false;
        },
        timeout);
}

} // namespace orlune::acceptance
