// The window's new-dictation action over a real quick-dictation controller (scripted takes,
// virtual time): it discards a take in progress before it starts one in the recording sheet,
// and every way of closing the sheet discards the take.

#include "OrluneFeatures/Session/DictationSessionDriver.hpp"
#include "OrluneUI/Kit/OrluneButton.hpp"
#include "Orlune_Vesk/MainWindow/RecordingSheet.hpp"
#include "Orlune_Vesk/Panes/Common/ContentHeader.hpp"
#include "tests/OrluneFeatures/QuickDictation/QuickDictationRig.hpp"
#include "tests/OrluneUI/Kit/KitTestSupport.hpp"
#include "tests/Orlune_Vesk/MainWindow/WindowRig.hpp"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <functional>

namespace orlune::windowtest {
namespace {

struct DictationRig {
    quicktest::QuickRig quick;
    std::shared_ptr<QuickDictationController> controller = quick.makeController();
    WindowRig rig;

    DictationRig() {
        rig.window = std::make_unique<MainWindow>(MainWindow::Inputs{
            .model = rig.model,
            .controller = controller,
            .permissions = rig.monitor,
            .privacySettings = PrivacySettings::none(),
            .executor = &rig.main,
        });
        rig.window->show();
        settle();
    }
    ~DictationRig() {
        controller->cancel();
        settle();
        rig.window.reset();
        settle();
    }
    void settle() {
        quick.settle();
        rig.settle();
        quick.settle();
    }
    bool running() const { return controller->driver().isRunning(); }
};

TEST(NewDictation, StartsATakeInTheSheetAfterDiscardingTheOneInProgress) {
    DictationRig r;
    r.quick.script("call the framer");
    // The History header's "New" is the window's action.
    auto* header = r.rig.window->paneView()->findChild<ContentHeader*>();
    ASSERT_NE(header, nullptr);
    test::pressAccessibly(header->actionButton());
    r.settle();
    ASSERT_NE(r.rig.window->recordingSheet(), nullptr);
    EXPECT_TRUE(r.rig.window->recordingSheet()->isVisible());
    EXPECT_TRUE(r.running());
    ASSERT_EQ(r.quick.made.size(), 1u);

    // Pressed again while that take runs: the first is discarded, a new one starts.
    r.quick.script("book the van");
    r.rig.window->newDictation();
    r.settle();
    EXPECT_TRUE(r.running());
    ASSERT_EQ(r.quick.made.size(), 2u);
    EXPECT_NE(r.quick.made[0], r.quick.made[1]);
}

TEST(NewDictation, EveryWayOfClosingTheSheetDiscardsTheTake) {
    const std::vector<std::pair<const char*, std::function<void(RecordingSheet*)>>> ways{
        {"Cancel recording", [](RecordingSheet* s) { s->cancelButton()->click(); }},
        {"Escape", [](RecordingSheet* s) { QTest::keyClick(s, Qt::Key_Escape); }},
        {"closing it", [](RecordingSheet* s) { s->close(); }},
    };
    for (const auto& [name, close] : ways) {
        DictationRig r;
        r.quick.script("call the framer");
        r.rig.window->newDictation();
        r.settle();
        ASSERT_TRUE(r.running()) << name;
        close(r.rig.window->recordingSheet());
        r.settle();
        EXPECT_FALSE(r.running()) << name;
        EXPECT_EQ(r.rig.window->recordingSheet(), nullptr) << name;
    }
}

} // namespace
} // namespace orlune::windowtest
