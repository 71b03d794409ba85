// The hot-key HUD as a user meets it: orlune-vesk on the private X server, the shortcut pressed
// through xdotool with a text field of the tests' own in front. The HUD's window maps right
// after the press (the figure is reported), draws a moving waveform while speech from the pipe
// source plays, shows the result once the take is finished, and unmaps by itself after its
// linger time. The text field keeps the input focus before, during and after, and the text
// arrives in it.

#include "tests/Orlune_Vesk/Support/DesktopTesting.hpp"
#include "tests/Support/Audio/PulseTestServer.hpp"
#include "tests/Support/Files/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orlune {
namespace {

using namespace desktoptest;
using Clock = std::chrono::steady_clock;

constexpr const char* kHUDTitle = "Orlune Vesk dictation";

// A connection of the test's own that hears every top-level window map and unmap.
class RootWatch {
public:
    RootWatch()
        : connection_(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(connection_) != 0) {
            return;
        }
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection_);
    }
    ~RootWatch() { xcb_disconnect(connection_); }
    RootWatch(const RootWatch&) = delete;
    RootWatch& operator=(const RootWatch&) = delete;

    bool ok() const { return root_ != 0; }

    // Waits for the HUD's window to map (or unmap); the time it was heard.
    std::optional<Clock::time_point> waitFor(bool mapped, std::chrono::milliseconds timeout) {
        const auto end = Clock::now() + timeout;
        while (Clock::now() < end) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                const auto heard = Clock::now();
                const std::uint8_t type = event->response_type & 0x7F;
                xcb_window_t window = 0;
                if (type == XCB_MAP_NOTIFY) {
                    window = reinterpret_cast<xcb_map_notify_event_t*>(event)->window;
                } else if (type == XCB_UNMAP_NOTIFY) {
                    window = reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window;
                }
                if ((type == XCB_MAP_NOTIFY) != mapped) {
                    window = 0;
                }
                std::free(event);
                if (window != 0 && title(window) == kHUDTitle) {
                    hud_ = window;
                    return heard;
                }
            }
            spinFor(std::chrono::milliseconds(1));
        }
        return std::nullopt;
    }

    xcb_window_t focus() const {
        xcb_get_input_focus_reply_t* reply =
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr);
        const xcb_window_t window = reply != nullptr ? reply->focus : 0;
        std::free(reply);
        return window;
    }

    // The HUD window's pixels now.
    std::vector<std::uint8_t> pixels() const {
        std::vector<std::uint8_t> out;
        xcb_get_image_reply_t* reply = xcb_get_image_reply(
            connection_,
            xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, hud_, 0, 0, 720, 430, ~0u),
            nullptr);
        if (reply != nullptr) {
            const std::uint8_t* data = xcb_get_image_data(reply);
            out.assign(data, data + xcb_get_image_data_length(reply));
            std::free(reply);
        }
        return out;
    }

private:
    std::string title(xcb_window_t window) const {
        for (const char* name : {"_NET_WM_NAME", "WM_NAME"}) {
            xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
                connection_,
                xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)),
                                name),
                nullptr);
            if (atom == nullptr) {
                continue;
            }
            xcb_get_property_reply_t* property =
                xcb_get_property_reply(connection_,
                                       xcb_get_property(connection_, 0, window, atom->atom,
                                                        XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
                                       nullptr);
            std::free(atom);
            std::string text;
            if (property != nullptr) {
                text.assign(static_cast<const char*>(xcb_get_property_value(property)),
                            static_cast<std::size_t>(xcb_get_property_value_length(property)));
                std::free(property);
            }
            if (!text.empty()) {
                return text;
            }
        }
        return {};
    }

    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
    xcb_window_t hud_ = 0;
};

TEST(HotKeyHUD, TheShortcutShowsTheHUDWhichNeverTakesTheFocusAndHidesByItself) {
    ORLUNE_REQUIRE_DESKTOP();
    const auto server = testsupport::PulseTestServer::fromEnvironment();
    ORLUNE_REQUIRE_PULSE(server);
    const testsupport::TempDirectory home("orlune-hud");
    const auto speech = server->makeSpeech("go forward ten meters", 4.0, home.path());
    resetFocus();
    OrluneProcess orlune(home.path(), {});
    ASSERT_TRUE(orlune.waitReady());
    TextWindow field({.title = "hud", .accessible = true});
    ASSERT_TRUE(field.waitReady());
    field.focus();
    spinFor(std::chrono::milliseconds(500));
    RootWatch watch;
    ASSERT_TRUE(watch.ok());
    const xcb_window_t before = watch.focus();
    ASSERT_EQ(before, field.windowId());

    const auto pressed = Clock::now();
    ASSERT_EQ(xdotool({"key", "ctrl+shift+space"}), 0);
    const auto sent = Clock::now();
    const std::optional<Clock::time_point> shown = watch.waitFor(true, std::chrono::seconds(10));
    ASSERT_TRUE(shown.has_value()) << "the HUD did not map";
    const double fromPress = std::chrono::duration<double, std::milli>(*shown - pressed).count();
    const double fromSent = std::chrono::duration<double, std::milli>(*shown - sent).count();
    std::cout << "press to HUD map: " << fromPress << " ms (xdotool returned after "
              << std::chrono::duration<double, std::milli>(sent - pressed).count()
              << " ms; map heard " << fromSent << " ms after it)\n";
    EXPECT_LT(fromSent, 100.0);
    ASSERT_TRUE(spinUntil([] { return recording(); }, std::chrono::seconds(60)));
    EXPECT_EQ(watch.focus(), field.windowId());

    // While the speech plays the waveform moves: the window's pixels change between frames.
    int changes = 0;
    {
        testsupport::PulseFeeder feeder(server->fifo(), speech);
        std::vector<std::uint8_t> last = watch.pixels();
        for (int sample = 0; sample < 8; ++sample) {
            spinFor(std::chrono::milliseconds(120));
            std::vector<std::uint8_t> now = watch.pixels();
            changes += (now != last) ? 1 : 0;
            last = std::move(now);
            EXPECT_EQ(watch.focus(), field.windowId());
        }
        ASSERT_TRUE(feeder.wait());
    }
    EXPECT_GE(changes, 4) << "the HUD did not move while speech played";

    spinFor(std::chrono::milliseconds(300));
    ASSERT_EQ(xdotool({"key", "ctrl+shift+space"}), 0);
    ASSERT_TRUE(orlune.waitForLine(" chars for ", std::chrono::seconds(120)).has_value());
    const auto delivered = Clock::now();
    EXPECT_TRUE(spinUntil(
        [&] {
            field.poll();
            return !field.text().empty();
        },
        std::chrono::seconds(5)));
    std::cout << "arrived: " << field.text() << "\n";
    EXPECT_EQ(watch.focus(), field.windowId());

    // The result lingers: 6 s untouched, then it unmaps by itself.
    const std::optional<Clock::time_point> hidden = watch.waitFor(false, std::chrono::seconds(15));
    ASSERT_TRUE(hidden.has_value()) << "the HUD did not hide";
    const double lingered = std::chrono::duration<double>(*hidden - delivered).count();
    std::cout << "HUD hid " << lingered << " s after the delivery\n";
    EXPECT_GT(lingered, 4.0);
    EXPECT_EQ(watch.focus(), field.windowId());
    if (HasFailure()) {
        for (const std::string& printed : orlune.lines()) {
            std::cout << "orlune-vesk: " << printed << "\n";
        }
    }
}

} // namespace
} // namespace orlune
