#include "tests/Acceptance/Harness/BusListener.hpp"

#include "tests/Orlune_Vesk/Support/DesktopTesting.hpp"

#include <atspi/atspi.h>

#include <map>

namespace orlune::acceptance {

namespace {

constexpr const char* kKinds[] = {"object:", "window:", "focus:"};

} // namespace

struct BusListener::State {
    pid_t pid = 0;
    AtspiEventListener* listener = nullptr;
    bool registered = false;
    std::vector<BusEvent> events;
    // The process of each sender, asked of the bus daemon once (never of the sender itself).
    std::map<std::string, pid_t> senders;

    pid_t processOf(AtspiAccessible* source) {
        const char* name = source->parent.app != nullptr ? source->parent.app->bus_name : nullptr;
        const std::string key = name != nullptr ? name : "";
        if (const auto it = senders.find(key); it != senders.end() && !key.empty()) {
            return it->second;
        }
        GError* error = nullptr;
        const auto process = static_cast<pid_t>(atspi_accessible_get_process_id(source, &error));
        g_clear_error(&error);
        senders[key] = process;
        return process;
    }

    static void received(AtspiEvent* event, void* data) {
        auto* self = static_cast<State*>(data);
        if (event->source != nullptr && self->processOf(event->source) == self->pid) {
            BusEvent out;
            out.type = event->type != nullptr ? event->type : "";
            out.detail1 = event->detail1;
            out.detail2 = event->detail2;
            if (G_VALUE_HOLDS_STRING(&event->any_data)) {
                const gchar* text = g_value_get_string(&event->any_data);
                out.text = text != nullptr ? text : "";
            }
            out.source = Element(static_cast<AtspiAccessible*>(g_object_ref(event->source)));
            self->events.push_back(std::move(out));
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

std::size_t BusListener::count() const {
    return state_->events.size();
}

std::vector<BusEvent> BusListener::events() const {
    // Reading a source asks the bus, which hands over the events that arrived meanwhile: the
    // list can grow (and move) under the loop, so it is walked by index.
    for (std::size_t i = 0; i < state_->events.size(); ++i) {
        if (state_->events[i].sourceRole.empty()) {
            const Element source = state_->events[i].source;
            Role role = source.role();
            std::string name = source.name();
            state_->events[i].sourceRole = std::move(role);
            state_->events[i].sourceName = std::move(name);
        }
    }
    return state_->events;
}

void BusListener::clear() {
    state_->events.clear();
}

bool BusListener::waitFor(const std::function<bool(const BusEvent&)>& match, std::size_t from,
                          std::chrono::milliseconds timeout) const {
    return desktoptest::spinUntil(
        [&] {
            for (std::size_t i = from; i < state_->events.size(); ++i) {
                if (match(state_->events[i])) {
                    return true;
                }
            }
            return false;
        },
        timeout);
}

} // namespace orlune::acceptance
