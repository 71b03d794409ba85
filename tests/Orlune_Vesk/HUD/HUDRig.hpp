#pragma once

#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "Orlune_Vesk/Dictation/QuickDictationHotKeys.hpp"
#include "Orlune_Vesk/HUD/HUDWindow.hpp"
#include "Orlune_Vesk/HUD/HotKeyHUDHost.hpp"
#include "Orlune_Vesk/HUD/LiveHotKeyHUD.hpp"
#include "Orlune_Vesk/HotKey/RecordingHotKeyController.hpp"
#include "tests/OrluneFeatures/QuickDictation/QuickDictationRig.hpp"
#include "tests/OrluneFeatures/Reshape/ReshapeFakes.hpp"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCursor>
#include <QWindow>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orlune::hudtest {

using quicktest::E;
using quicktest::S;

// A global key the test presses; it records what was registered.
class FakeKey final : public GlobalHotKeyMonitor {
public:
    int registrations = 0;
    int unregistrations = 0;
    bool registered = false;

    RegistrationResult registerKey(std::uint32_t, const RecordingShortcut::Modifiers&) override {
        ++registrations;
        registered = true;
        return RegistrationResult::registered();
    }
    void unregister() override {
        if (registered) {
            ++unregistrations;
        }
        registered = false;
    }
    bool isRegistered() const override { return registered; }
    // A press reaches the owner only while the key is registered, as a grab does.
    void press() const {
        if (registered) {
            keyDown();
        }
    }
};

// The HUD host over a real quick-dictation controller (scripted takes, virtual time), driven
// by the recording hot-key controller as the application drives it, with keys the test
// presses and a pointer it places.
struct HUDRig {
    quicktest::QuickRig rig;
    // A recording kept after a failed upload is offered; its sends (each saved at once as
    // "sent again") and discards are counted.
    int keptSends = 0;
    int keptDiscards = 0;
    bool offersKeptUploads = offerKeptUploads();
    std::shared_ptr<QuickDictationController> controller = rig.makeController();
    std::shared_ptr<reshapetest::ScriptedTransformer> transformer =
        std::make_shared<reshapetest::ScriptedTransformer>();
    FakeKey* shortcut = nullptr;
    FakeKey* recordingEscape = nullptr;
    FakeKey* hudEscape = nullptr;
    FakeKey* actionsKey = nullptr;
    int accessibilityRequests = 0;
    std::optional<HUDWindow::NativeWindow> front = 42;
    std::vector<HUDWindow::NativeWindow> activated;
    Date now = Date::fromSecondsSinceReferenceDate(800'000'000);
    std::shared_ptr<HotKeyHUDHost> host;
    std::shared_ptr<RecordingHotKeyController> hotKeys;

    explicit HUDRig(bool composited = true) {
        // The pointer starts away from the HUD (an earlier test may have left it over it).
        QCursor::setPos(0, 0);
        auto hudKey = std::make_unique<FakeKey>();
        hudEscape = hudKey.get();
        auto actions = std::make_unique<FakeKey>();
        actionsKey = actions.get();
        host = std::make_shared<HotKeyHUDHost>(
            HotKeyHUDHost::Options{
                .controller = controller,
                .settings = rig.settings,
                .escape = std::move(hudKey),
                .actionsKey = std::move(actions),
                .makeTransformer = [this] { return transformer; },
                .requestAccessibility = [this] { ++accessibilityRequests; },
                .window =
                    {
                        .frontWindow = [this] { return front; },
                        .activate = [this](HUDWindow::NativeWindow w) { activated.push_back(w); },
                        .isComposited = [composited] { return composited; },
                    },
                .now = [this] { return now; },
            },
            rig.executor);
        host->install();
        KitEnvironment::setExecutor(host->window(), &rig.executor);
        auto key = std::make_unique<FakeKey>();
        shortcut = key.get();
        auto esc = std::make_unique<FakeKey>();
        recordingEscape = esc.get();
        hotKeys = std::make_shared<RecordingHotKeyController>(
            std::make_shared<QuickDictationHotKeys>(controller),
            std::shared_ptr<GlobalHotkeySettings>(rig.settings, &rig.settings->globalHotkey()),
            std::move(key), std::move(esc));
        hotKeys->wire();
        hotKeys->setHUD(host);
    }
    ~HUDRig() {
        controller->cancel();
        settle();
        hotKeys.reset();
        host.reset();
        settle();
    }

    bool offerKeptUploads() {
        rig.keptUploads.sendAgain = [this](std::filesystem::path) {
            ++keptSends;
            return sentAgain();
        };
        rig.keptUploads.discard = [this](const std::filesystem::path&) { ++keptDiscards; };
        return true;
    }
    static Task<Dictation> sentAgain() {
        Dictation d;
        d.id = Uuid::random();
        d.rawText = "sent again";
        co_return d;
    }

    HUDWindow& window() const { return *host->window(); }
    LiveHotKeyHUD* view() const { return host->window()->view(); }

    // Runs what is due, then lets Qt lay out and paint.
    void settle() {
        rig.settle();
        for (int pass = 0; pass < 6; ++pass) {
            QApplication::processEvents();
        }
        rig.settle();
    }
    void advance(double seconds) {
        now = Date::fromSecondsSinceReferenceDate(now.secondsSinceReferenceDate() + seconds);
        rig.executor.advanceBy(std::chrono::duration_cast<Executor::Clock::duration>(
            std::chrono::duration<double>(seconds)));
        settle();
    }

    // A shortcut take that says `words` live and once finished.
    void startTake(const std::string& words = "Remind me to call the framer on Tuesday") {
        rig.script(words);
        hotKeys->perform(DictationCommand::start);
        settle();
    }
    void finishTake() {
        hotKeys->perform(DictationCommand::finish);
        settle();
    }
    void dictate(const std::string& words = "Remind me to call the framer on Tuesday") {
        startTake(words);
        finishTake();
    }

    // Timers Qt runs for the HUD's window and everything in it.
    int qtTimers() const {
        QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
        int count = static_cast<int>(dispatcher->registeredTimers(host->window()).size());
        for (QObject* child : host->window()->findChildren<QObject*>()) {
            count += static_cast<int>(dispatcher->registeredTimers(child).size());
        }
        return count;
    }
};

} // namespace orlune::hudtest
