// The application delegate as the application drives it: the launch and every activation (a
// window of the application taking the focus) are logged and refresh the dictation permission,
// asking for one still undetermined; without a monitor both only say so.

#include "Core/Async/ManualExecutor.hpp"
#include "Core/Log/LogCapture.hpp"
#include "OrluneSpeech/Permissions/DictationPermissionMonitor.hpp"
#include "Orlune_Vesk/App/ApplicationDelegate.hpp"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTest>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

namespace orlune {
namespace {

// A delegate over a monitor whose system answers the test sets, on a virtual main executor.
struct DelegateRig {
    ManualExecutor main;
    LogCapture logs;
    // What the system says now, and what it says once asked.
    DictationPermission current = DictationPermission::undetermined;
    DictationPermission granted = DictationPermission::authorized;
    int reads = 0;
    int requests = 0;
    std::shared_ptr<DictationPermissionMonitor> monitor;
    ApplicationDelegate delegate;

    DelegateRig() {
        Executor::setMain(&main);
        monitor = std::make_shared<DictationPermissionMonitor>(
            [] { return DictationPermissionRequirement::microphone; },
            [this](DictationPermissionRequirement) {
                ++reads;
                return current;
            },
            [this](DictationPermissionRequirement) { return ask(this); });
    }
    ~DelegateRig() {
        main.runUntilIdle();
        Executor::setMain(nullptr);
    }

    // What the delegate said, in order, at any level.
    std::vector<std::string> said() const {
        std::vector<std::string> lines;
        for (const LogCapture::Record& r : logs.records("permissions")) {
            if (r.message == ApplicationDelegate::kLaunched ||
                r.message == ApplicationDelegate::kActivated ||
                r.message == ApplicationDelegate::kNoMonitor) {
                lines.push_back(r.message);
            }
        }
        return lines;
    }

private:
    static Task<DictationPermission> ask(DelegateRig* self) {
        ++self->requests;
        self->current = self->granted;
        co_return self->granted;
    }
};

// Shows `window` and waits until the application is active through it; false when it was
// active already (no activation to follow) or did not become so. The offscreen platform never
// takes the focus away again, so this happens once a process.
bool activate(QWidget& window) {
    if (QGuiApplication::applicationState() == Qt::ApplicationActive) {
        return false;
    }
    window.show();
    window.activateWindow();
    return QTest::qWaitFor(
        [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; });
}

// The platform saying the application's state changed, as a desktop does when the user goes to
// another application and comes back.
void platformSays(Qt::ApplicationState state) {
    Q_EMIT qGuiApp->applicationStateChanged(state);
}

TEST(ApplicationDelegate, TheLaunchRefreshesAndAsksForAPermissionNeverAskedFor) {
    DelegateRig rig;
    rig.delegate.setPermissions(rig.monitor);
    const int readAtStart = rig.reads;
    rig.delegate.applicationDidFinishLaunching();
    // The refresh is a task of the main executor, not run inside the callback.
    EXPECT_EQ(rig.reads, readAtStart);
    rig.main.runUntilIdle();
    EXPECT_EQ(rig.said(), std::vector<std::string>{ApplicationDelegate::kLaunched});
    EXPECT_EQ(rig.reads, readAtStart + 1);
    EXPECT_EQ(rig.requests, 1);
    EXPECT_EQ(rig.monitor->permission(), DictationPermission::authorized);
}

TEST(ApplicationDelegate, AWindowTakingTheFocusActivatesTheApplicationAndRefreshesOnce) {
    DelegateRig rig;
    rig.current = DictationPermission::authorized;
    rig.delegate.setPermissions(rig.monitor);
    rig.delegate.install();
    QWidget window;
    window.resize(200, 100);
    const int readAtStart = rig.reads;
    ASSERT_TRUE(activate(window));
    rig.main.runUntilIdle();
    EXPECT_EQ(rig.said(), std::vector<std::string>{ApplicationDelegate::kActivated});
    EXPECT_EQ(rig.reads, readAtStart + 1);
    EXPECT_EQ(rig.requests, 0) << "nothing is asked for once decided";
    EXPECT_EQ(rig.monitor->permission(), DictationPermission::authorized);
}

TEST(ApplicationDelegate, EachReturnToTheApplicationShowsWhatChangedMeanwhile) {
    DelegateRig rig;
    rig.current = DictationPermission::authorized;
    rig.delegate.setPermissions(rig.monitor);
    rig.delegate.install();
    const int readAtStart = rig.reads;
    // Refused in the system's settings while the application was in the background, then
    // allowed again.
    for (const DictationPermission meanwhile :
         {DictationPermission::microphoneDenied, DictationPermission::authorized}) {
        platformSays(Qt::ApplicationInactive);
        rig.main.runUntilIdle();
        rig.current = meanwhile;
        platformSays(Qt::ApplicationActive);
        rig.main.runUntilIdle();
        EXPECT_EQ(rig.monitor->permission(), meanwhile);
    }
    EXPECT_EQ(rig.said(), (std::vector<std::string>{ApplicationDelegate::kActivated,
                                                    ApplicationDelegate::kActivated}));
    EXPECT_EQ(rig.reads, readAtStart + 2) << "going to the background refreshes nothing";
}

TEST(ApplicationDelegate, WithoutAMonitorLaunchAndActivationOnlySaySo) {
    DelegateRig rig;
    rig.delegate.install();
    rig.delegate.applicationDidFinishLaunching();
    platformSays(Qt::ApplicationActive);
    rig.main.runUntilIdle();
    EXPECT_EQ(rig.said(), (std::vector<std::string>{
                              ApplicationDelegate::kLaunched, ApplicationDelegate::kNoMonitor,
                              ApplicationDelegate::kActivated, ApplicationDelegate::kNoMonitor}));
    for (const LogCapture::Record& r : rig.logs.records("permissions")) {
        if (r.message == ApplicationDelegate::kNoMonitor) {
            EXPECT_EQ(r.level, LogLevel::error);
        }
    }
    EXPECT_EQ(rig.main.pendingCount(), 0u);
    EXPECT_EQ(rig.requests, 0);
}

} // namespace
} // namespace orlune
