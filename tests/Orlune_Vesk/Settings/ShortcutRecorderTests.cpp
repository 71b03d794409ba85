// The shortcut recorder row offscreen: Qt key presses through the application, as a person types
// them, into the recorder over real shortcut settings whose registration the test answers the
// way the hot-key controller does (a combination the desktop holds fails as already in use).

#include "Core/Settings/InMemorySettingsStore.hpp"
#include "OrluneFeatures/Settings/GlobalHotkeySettings.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "Orlune_Vesk/HotKey/ShortcutKeyEvent.hpp"
#include "Orlune_Vesk/Settings/HotKeyRecorder.hpp"
#include "Orlune_Vesk/Settings/ShortcutRecorderRow.hpp"
#include "tests/OrluneUI/Kit/KitTestSupport.hpp"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <set>

namespace orlune {
namespace {

using Modifier = RecordingShortcut::Modifier;

const RecordingShortcut kCtrlAltD(2, {Modifier::control, Modifier::option}, "D");

struct RecorderRig {
    test::Window window{520, 260};
    std::shared_ptr<InMemorySettingsStore> store = std::make_shared<InMemorySettingsStore>();
    GlobalHotkeySettings settings{store};
    // Combinations another client holds.
    std::set<std::string> taken;
    int pauses = 0;
    int resumes = 0;
    int registrations = 0;
    HotKeyRecorder recorder{{[this] { ++pauses; }, [this] { ++resumes; }}};
    QLineEdit* field = nullptr;
    ShortcutRecorderRow* row = nullptr;

    RecorderRig() {
        // What the hot-key controller answers after each change.
        settings.setOnChange([this] {
            ++registrations;
            const std::string text = settings.shortcut().displayText();
            settings.setRegistration(taken.contains(text)
                                         ? HotkeyRegistrationStatus::failed(
                                               std::string(HotkeyRegistrationStatus::kAlreadyInUse))
                                         : HotkeyRegistrationStatus::registered());
        });
        settings.updateShortcut(kCtrlAltD);
        settings.setRegistration(HotkeyRegistrationStatus::registered());
        auto* layout = new QVBoxLayout(&window.root);
        field = new QLineEdit(&window.root);
        field->setObjectName("other");
        layout->addWidget(field);
        row = new ShortcutRecorderRow(settings, &recorder, &window.root);
        layout->addWidget(row);
        window.show();
        field->setFocus();
        QApplication::processEvents();
    }

    ~RecorderRig() {
        // The row observes the settings: it goes first.
        delete row;
    }

    void type(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(field, static_cast<Qt::Key>(key), modifiers);
        QApplication::processEvents();
    }
    void clickKeycap() {
        row->keycap()->click();
        QApplication::processEvents();
    }
    std::optional<std::string> message() const { return recorder.message(); }
};

TEST(ShortcutKeyNames, KeyPressesBecomeShortcutsByTheTable) {
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        std::optional<std::string> display;
        std::uint32_t keyCode;
    };
    const std::vector<Case> cases{
        {Qt::Key_Space, Qt::ControlModifier | Qt::ShiftModifier, "Ctrl+Shift+Space", 49},
        {Qt::Key_A, Qt::MetaModifier | Qt::ShiftModifier, "Super+Shift+A", 0},
        {Qt::Key_A, Qt::NoModifier, "A", 0},
        {Qt::Key_5, Qt::AltModifier, "Alt+5", 23},
        {Qt::Key_F12, Qt::ControlModifier, "Ctrl+F12", 111},
        {Qt::Key_Left, Qt::ControlModifier | Qt::AltModifier, "Alt+Ctrl+\u2190", 123},
        {Qt::Key_Backspace, Qt::ControlModifier, "Ctrl+Backspace", 51},
        {Qt::Key_Delete, Qt::ControlModifier, "Ctrl+Delete", 117},
        {Qt::Key_PageDown, Qt::ControlModifier, "Ctrl+Page Down", 121},
        // The keypad flag is no modifier of a shortcut.
        {Qt::Key_Return, Qt::ControlModifier | Qt::KeypadModifier, "Ctrl+Return", 36},
        // No name and nothing typed, or outside the key table: no shortcut.
        {Qt::Key_Print, Qt::ControlModifier, std::nullopt, 0},
        {Qt::Key_Exclam, Qt::ControlModifier | Qt::ShiftModifier, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers);
        const auto shortcut = RecordingShortcutKeys::fromKeyEvent(ShortcutKeyEvent::from(event));
        ASSERT_EQ(shortcut.has_value(), c.display.has_value()) << c.key;
        if (shortcut) {
            EXPECT_EQ(shortcut->displayText(), *c.display);
            EXPECT_EQ(shortcut->keyCode(), c.keyCode) << *c.display;
        }
    }
    EXPECT_EQ(RecordingShortcutKeys::specialKeyNames().size(), 25u);
    const QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_EQ(RecordingShortcutKeys::keyName(ShortcutKeyEvent::from(escape)), std::nullopt)
        << "Escape has no name: it cancels";
}

// One capture, its presses and what follows.
TEST(ShortcutRecorder, PressesDuringACaptureByTable) {
    struct Press {
        int key;
        Qt::KeyboardModifiers modifiers;
    };
    struct Case {
        const char* name;
        std::set<std::string> taken;
        std::vector<Press> presses;
        bool capturing;
        std::optional<std::string> message;
        std::string shortcut;
        HotkeyRegistrationStatus::Kind registration;
    };
    const std::string needs(HotkeyRegistrationStatus::kNeedsModifier);
    const std::string inUse(HotkeyRegistrationStatus::kAlreadyInUse);
    const auto ok = HotkeyRegistrationStatus::Kind::registered;
    const std::vector<Case> cases{
        {"Escape cancels",
         {},
         {{Qt::Key_Escape, Qt::NoModifier}},
         false,
         std::nullopt,
         "Alt+Ctrl+D",
         ok},
        {"a bare letter is refused",
         {},
         {{Qt::Key_A, Qt::NoModifier}},
         true,
         needs,
         "Alt+Ctrl+D",
         ok},
        {"Shift alone is not enough",
         {},
         {{Qt::Key_A, Qt::ShiftModifier}},
         true,
         needs,
         "Alt+Ctrl+D",
         ok},
        {"a key without a name is refused",
         {},
         {{Qt::Key_Print, Qt::ControlModifier}},
         true,
         std::string(HotKeyRecorder::kNoKey),
         "Alt+Ctrl+D",
         ok},
        {"a modifier alone changes nothing",
         {},
         {{Qt::Key_Shift, Qt::ShiftModifier}},
         true,
         std::nullopt,
         "Alt+Ctrl+D",
         ok},
        {"Ctrl+Shift+Space is recorded",
         {},
         {{Qt::Key_Space, Qt::ControlModifier | Qt::ShiftModifier}},
         false,
         std::nullopt,
         "Ctrl+Shift+Space",
         ok},
        {"a refused grab keeps the working shortcut",
         {"Ctrl+Shift+Space"},
         {{Qt::Key_Space, Qt::ControlModifier | Qt::ShiftModifier}},
         true,
         inUse,
         "Alt+Ctrl+D",
         ok},
        {"a refusal stays shown after an accepted press",
         {},
         {{Qt::Key_A, Qt::NoModifier}, {Qt::Key_F5, Qt::ControlModifier}},
         false,
         needs,
         "Ctrl+F5",
         ok},
        {"the current shortcut is recorded, not started",
         {},
         {{Qt::Key_D, Qt::ControlModifier | Qt::AltModifier}},
         false,
         std::nullopt,
         "Alt+Ctrl+D",
         ok},
    };
    for (const Case& c : cases) {
        RecorderRig rig;
        rig.taken = c.taken;
        rig.clickKeycap();
        EXPECT_EQ(rig.row->keycap()->title(), QStringLiteral("Type shortcut\u2026")) << c.name;
        EXPECT_EQ(rig.pauses, 1) << c.name << ": the grab is released while listening";
        for (const Press& p : c.presses) {
            rig.type(p.key, p.modifiers);
        }
        EXPECT_EQ(rig.recorder.isCapturing(), c.capturing) << c.name;
        EXPECT_EQ(rig.message(), c.message) << c.name;
        EXPECT_EQ(rig.settings.shortcut().displayText(), c.shortcut) << c.name;
        EXPECT_EQ(rig.settings.registration().kind(), c.registration) << c.name;
        EXPECT_EQ(rig.row->messageLine()->isHidden(), !c.message.has_value()) << c.name;
        EXPECT_TRUE(rig.field->text().isEmpty()) << c.name << ": presses reach no other control";
        if (!c.capturing) {
            EXPECT_EQ(rig.resumes, 1) << c.name << ": the grab comes back once";
            EXPECT_EQ(rig.row->keycap()->title().toStdString(), c.shortcut) << c.name;
        } else {
            EXPECT_EQ(rig.resumes, 0) << c.name;
        }
        // After the capture, keys reach the application again.
        rig.recorder.stop();
        rig.type(Qt::Key_X);
        EXPECT_EQ(rig.field->text(), QStringLiteral("x")) << c.name;
    }
}

TEST(ShortcutRecorder, ClickingTheKeycapAgainRestartsWithTheMessageCleared) {
    RecorderRig rig;
    rig.clickKeycap();
    rig.type(Qt::Key_A);
    ASSERT_TRUE(rig.message().has_value());
    rig.clickKeycap();
    EXPECT_TRUE(rig.recorder.isCapturing());
    EXPECT_FALSE(rig.message().has_value());
    EXPECT_TRUE(rig.row->messageLine()->isHidden());
    // One listener: a single press is handled once.
    rig.type(Qt::Key_F6, Qt::ControlModifier);
    EXPECT_EQ(rig.settings.shortcut().displayText(), "Ctrl+F6");
    EXPECT_EQ(rig.registrations, 2) << "the first shortcut of the rig, then this one";
}

TEST(ShortcutRecorder, TheStatusLineFollowsTheRegistration) {
    RecorderRig rig;
    struct Case {
        HotkeyRegistrationStatus status;
        QString text;
    };
    const std::vector<Case> cases{
        {HotkeyRegistrationStatus::disabled(), "Off"},
        {HotkeyRegistrationStatus::pending(), "Registering\u2026"},
        {HotkeyRegistrationStatus::registered(), "Ready in every app"},
        {HotkeyRegistrationStatus::failed("That shortcut is already used by the desktop or "
                                          "another app."),
         "That shortcut is already used by the desktop or another app."},
    };
    for (const Case& c : cases) {
        rig.settings.setRegistration(c.status);
        EXPECT_EQ(rig.row->status()->text(), c.text);
        EXPECT_EQ(test::spoken(rig.row->status()).name, "Shortcut status: " + c.text);
    }
    EXPECT_EQ(test::spoken(rig.row->keycap()).name,
              QStringLiteral("Record global dictation shortcut"));
}

} // namespace
} // namespace orlune
