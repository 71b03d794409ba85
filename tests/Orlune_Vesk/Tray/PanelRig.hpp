#pragma once

#include "OrluneSpeech/Permissions/DictationPermissionMonitor.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "Orlune_Vesk/Tray/MenuBarPanel.hpp"
#include "Orlune_Vesk/Tray/MenuBarRecordButton.hpp"
#include "tests/OrluneFeatures/QuickDictation/QuickDictationRig.hpp"
#include "tests/OrluneFeatures/Reshape/ReshapeFakes.hpp"
#include "tests/OrluneUI/Content/ContentTestSupport.hpp"

#include <QApplication>
#include <QVBoxLayout>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orlune::paneltest {

using quicktest::E;
using quicktest::Phase;
using quicktest::S;

// The tray panel in a shown test window over a real quick-dictation controller (scripted
// takes, virtual time), a permission monitor whose answers the test sets, a clipboard that
// records, a reshape runner the test answers, and actions that count their calls.
struct PanelRig {
    quicktest::QuickRig rig;
    std::shared_ptr<QuickDictationController> controller;
    // What the monitor reads, and what asking for an undetermined permission gives.
    DictationPermission current = DictationPermission::authorized;
    DictationPermission granted = DictationPermission::authorized;
    int requests = 0;
    std::shared_ptr<DictationPermissionMonitor> monitor;
    std::shared_ptr<reshapetest::ScriptedTransformer> transformer =
        std::make_shared<reshapetest::ScriptedTransformer>();
    // The settings button's title for a denied microphone; none: nothing to open.
    std::optional<std::string> settingsTitle = "Open Sound Settings";
    std::vector<DictationPermission> opened;
    int accessibilityRequests = 0;
    int quits = 0;
    int windowsOpened = 0;
    bool usesLiveEngine = true;
    std::optional<std::string> microphone;
    std::vector<double> screens{800};
    test::ContentWindow window{400, 900};
    MenuBarPanel* panel = nullptr;

    struct Setup {
        bool requestAccessibility = true;
        bool openWindow = false;
    };

    PanelRig()
        : PanelRig(Setup{}) {}
    explicit PanelRig(Setup setup) {
        controller = rig.makeController();
        monitor = std::make_shared<DictationPermissionMonitor>(
            [] { return DictationPermissionRequirement::microphone; },
            [this](DictationPermissionRequirement) { return current; },
            [this](DictationPermissionRequirement) { return ask(this); });
        // One clock for the controller, the panel and everything inside it.
        KitEnvironment::setExecutor(&window.root, &rig.executor);
        MenuBarPanel::Options options;
        options.permissions = monitor;
        options.usesLiveEngine = [this] { return usesLiveEngine; };
        options.activeMicName = [this] { return microphone; };
        if (setup.openWindow) {
            options.onOpenWindow = [this] { ++windowsOpened; };
        }
        options.onQuit = [this] { ++quits; };
        if (setup.requestAccessibility) {
            options.requestAccessibility = [this] { ++accessibilityRequests; };
        }
        options.privacySettings = {
            .actionTitle = [this](DictationPermission p) -> std::optional<std::string> {
                return p == DictationPermission::microphoneDenied ? settingsTitle : std::nullopt;
            },
            .open = [this](DictationPermission p) { opened.push_back(p); },
        };
        options.makeTransformer = [this] { return transformer; };
        options.screenHeights = [this] { return screens; };
        auto* layout = new QVBoxLayout(&window.root);
        layout->setContentsMargins(0, 0, 0, 0);
        panel = new MenuBarPanel(controller, std::move(options), &window.root);
        layout->addWidget(panel, 0, Qt::AlignTop | Qt::AlignLeft);
        window.show();
        settle();
    }
    ~PanelRig() {
        // The panel observes the controller: it goes before the rig ends the takes.
        delete panel;
        panel = nullptr;
    }

    // Runs what is due, then lets Qt lay out and paint: a change of size travels up one layout
    // per pass of the loop.
    void settle() {
        rig.settle();
        for (int pass = 0; pass < 8; ++pass) {
            QApplication::processEvents();
        }
        rig.settle();
    }

    // Starts a take from the panel's button that says `words` once finished.
    void startTake(const std::string& words) {
        rig.script(words);
        test::pressAccessibly(panel->recordButton());
        settle();
    }

    // A take that emits `words` live and says them once finished: started, then finished.
    void dictate(const std::string& words) {
        startTake(words);
        test::pressAccessibly(panel->recordButton());
        settle();
    }

private:
    static Task<DictationPermission> ask(PanelRig* self) {
        ++self->requests;
        self->current = self->granted;
        co_return self->granted;
    }
};

} // namespace orlune::paneltest
