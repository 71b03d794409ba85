#include "OrluneSpeech/Capture/MicInterruptionMonitor.hpp"

#include <gtest/gtest.h>

#include <map>

namespace orlune {
namespace {

using Event = InterruptionEvent;

class Source final : public InterruptionEventSource {
public:
    std::uint64_t addObserver(Handler handler) override {
        handlers_.emplace(++next_, std::move(handler));
        return next_;
    }
    void removeObserver(std::uint64_t token) override { handlers_.erase(token); }
    void post(Event event) {
        for (const auto& [token, handler] : handlers_) {
            handler(event);
        }
    }
    std::size_t observers() const { return handlers_.size(); }

private:
    std::map<std::uint64_t, Handler> handlers_;
    std::uint64_t next_ = 0;
};

struct Case {
    const char* name;
    std::vector<Event> events;
    bool lost;
};

// Only a microphone gone for good ends the take; a suspension that comes back is no loss, and a
// loss is reported once however the events repeat.
TEST(MicInterruptionMonitor, OnlyALossWithoutReturnEndsTheTake) {
    const std::vector<Case> cases{
        {"nothing", {}, false},
        {"suspended", {Event::began()}, false},
        {"suspendedAndBack", {Event::began(), Event::ended(true)}, false},
        {"removed", {Event::began(), Event::ended(false)}, true},
        {"removedTwice",
         {Event::began(), Event::ended(false), Event::began(), Event::ended(false)},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Source source;
        MicInterruptionMonitor monitor;
        int lost = 0;
        monitor.watch(source, [&lost] { ++lost; });
        for (const Event& event : c.events) {
            source.post(event);
        }
        EXPECT_EQ(monitor.interrupted(), c.lost);
        EXPECT_EQ(lost, c.lost ? 1 : 0);
        monitor.stop();
        EXPECT_EQ(source.observers(), 0u);
    }
}

} // namespace
} // namespace orlune
