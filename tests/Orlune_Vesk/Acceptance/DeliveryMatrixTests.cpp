// The delivery matrix, as a user meets it: orlune-vesk on the private desktop, a take spoken
// into the pipe source, and the text read back from the application it went to by that
// application's own means. Every target (a Qt 6 window of the tests' own, a GTK 3 entry, a
// Qt 5 editor, an X terminal, a browser's text area, the index field of Qt Assistant, a stock
// Qt 6 application from Debian) is tried with every way of taking (the
// shortcut toggled, the shortcut held, "orlune-vesk --toggle") and with the accessibility bus on
// and off. The text must equal the dictation the library saved, and the outcome the application
// reports must match what happened: "inserted" only where it read the field back, never with the
// bus off. Each journey is one function over a table row, ready to move onto the acceptance
// harness.

#include "Core/Async/RunBlocking.hpp"
#include "Core/Async/ThreadPool.hpp"
#include "OrluneData/Store/SqliteDictationStore.hpp"
#include "tests/Orlune_Vesk/Support/DesktopTesting.hpp"
#include "tests/Support/Audio/PulseTestServer.hpp"
#include "tests/Support/Files/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

namespace orlune {
namespace {

using namespace desktoptest;

enum class App { qt6Window, gtkEntry, qt5Editor, xterm, firefox, qt6Assistant };
enum class Trigger { shortcutToggle, shortcutHold, commandToggle };

struct Journey {
    App app;
    Trigger trigger;
    bool accessibilityOn;
};

std::string appName(App app) {
    switch (app) {
    case App::qt6Window:
        return "Qt6Window";
    case App::gtkEntry:
        return "GtkEntry";
    case App::qt5Editor:
        return "Qt5Editor";
    case App::xterm:
        return "XTerm";
    case App::firefox:
        return "Firefox";
    case App::qt6Assistant:
        return "Qt6Assistant";
    }
    return "";
}

std::string triggerName(Trigger trigger) {
    switch (trigger) {
    case Trigger::shortcutToggle:
        return "ShortcutToggle";
    case Trigger::shortcutHold:
        return "ShortcutHold";
    case Trigger::commandToggle:
        return "CommandToggle";
    }
    return "";
}

std::string journeyName(const Journey& journey) {
    return appName(journey.app) + "_" + triggerName(journey.trigger) + "_" +
           (journey.accessibilityOn ? "BusOn" : "BusOff");
}

// The row's name in gtest's messages and ctest's list, instead of its bytes.
void PrintTo(const Journey& journey, std::ostream* out) {
    *out << journeyName(journey);
}

std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

void setAccessibilityBus(bool enabled) {
    const std::string command =
        std::string("gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus "
                    "--method org.freedesktop.DBus.Properties.Set org.a11y.Status IsEnabled ") +
        (enabled ? "'<true>'" : "'<false>'") + " >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
}

// Where the text goes, and how that application shows what it holds.
class Destination {
public:
    virtual ~Destination() = default;
    // Started, shown and focused.
    virtual bool open(const std::filesystem::path& folder) = 0;
    // What the application holds once the delivery is over.
    virtual std::string readBack() = 0;
};

class Qt6Window final : public Destination {
public:
    bool open(const std::filesystem::path&) override {
        window_ = std::make_unique<TextWindow>(
            TextWindow::Options{.title = "matrix", .accessible = true, .followsDesktop = true});
        if (!window_->waitReady()) {
            return false;
        }
        window_->focus();
        return true;
    }
    std::string readBack() override {
        spinUntil([this] {
            window_->poll();
            return !window_->text().empty();
        });
        return window_->text();
    }

private:
    std::unique_ptr<TextWindow> window_;
};

class GtkEntry final : public Destination {
public:
    bool open(const std::filesystem::path&) override {
        zenity_ = std::make_unique<ForeignWindow>(
            "zenity", std::vector<std::string>{"--entry", "--title=matrix", "--text=Dictate"});
        return zenity_->waitReady();
    }
    std::string readBack() override {
        zenity_->focus();
        xdotool({"key", "Return"});
        spinUntil([this] { return !zenity_->output(50ms).empty(); });
        const auto& lines = zenity_->output();
        return lines.empty() ? std::string() : lines.front();
    }

private:
    std::unique_ptr<ForeignWindow> zenity_;
};

class Qt5Editor final : public Destination {
public:
    bool open(const std::filesystem::path& folder) override {
        file_ = folder / "note.txt";
        std::ofstream(file_).close();
        editor_ = std::make_unique<ForeignWindow>(
            "featherpad", std::vector<std::string>{"--standalone", file_.string()},
            std::vector<std::pair<std::string, std::string>>{
                {"HOME", folder.string()}, {"XDG_CONFIG_HOME", (folder / "fp").string()}});
        return editor_->waitReady();
    }
    std::string readBack() override {
        editor_->focus();
        xdotool({"key", "ctrl+s"});
        spinUntil([this] { return !fileText(file_).empty(); });
        std::string text = fileText(file_);
        // FeatherPad ends the file with a line break.
        if (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        return text;
    }

private:
    std::filesystem::path file_;
    std::unique_ptr<ForeignWindow> editor_;
};

class XTerm final : public Destination {
public:
    bool open(const std::filesystem::path& folder) override {
        file_ = folder / "line.txt";
        terminal_ = std::make_unique<ForeignWindow>(
            "xterm", std::vector<std::string>{"-title", "matrix", "-e", "sh", "-c",
                                              "IFS= read -r line; printf '%s' \"$line\" > " +
                                                  file_.string()});
        return terminal_->waitReady();
    }
    // What the shell in the terminal read from it.
    std::string readBack() override {
        terminal_->focus();
        xdotool({"key", "Return"});
        spinUntil([this] { return std::filesystem::exists(file_); });
        spinFor(200ms);
        return fileText(file_);
    }

private:
    std::filesystem::path file_;
    std::unique_ptr<ForeignWindow> terminal_;
};

// A text area whose page reports its value through its own script.
class Firefox final : public Destination {
public:
    bool open(const std::filesystem::path& folder) override {
        firefox_ = firefoxWithTextArea(folder);
        return firefox_->waitReady() && waitForFirefoxPage(*firefox_);
    }
    std::string readBack() override {
        spinUntil([this] { return firefoxTextAreaValue(*firefox_).has_value(); });
        spinFor(300ms);
        return firefoxTextAreaValue(*firefox_).value_or("");
    }

private:
    std::unique_ptr<ForeignWindow> firefox_;
};

// Qt Assistant as Debian ships it, with a fresh profile: its index field ("Look for:") has the
// focus. What the field holds is read by the application's own Select All and Copy, from the
// clipboard it then owns.
class Qt6Assistant final : public Destination {
public:
    static constexpr const char* kProgram = "/usr/lib/qt6/bin/assistant";

    bool open(const std::filesystem::path& folder) override {
        assistant_ = std::make_unique<ForeignWindow>(
            kProgram, std::vector<std::string>{},
            std::vector<std::pair<std::string, std::string>>{
                {"HOME", folder.string()},
                {"XDG_CONFIG_HOME", (folder / "assistant-config").string()},
                {"XDG_DATA_HOME", (folder / "assistant-data").string()}});
        return assistant_->waitReady();
    }
    std::string readBack() override {
        spinFor(300ms);
        const QString marker = QStringLiteral("nothing copied yet");
        QGuiApplication::clipboard()->setText(marker);
        assistant_->focus();
        xdotool({"key", "ctrl+a"});
        xdotool({"key", "ctrl+c"});
        spinUntil([&] { return QGuiApplication::clipboard()->text() != marker; });
        const QString copied = QGuiApplication::clipboard()->text();
        return copied == marker ? std::string() : copied.toStdString();
    }

private:
    std::unique_ptr<ForeignWindow> assistant_;
};

std::unique_ptr<Destination> destinationFor(App app) {
    switch (app) {
    case App::qt6Window:
        return std::make_unique<Qt6Window>();
    case App::gtkEntry:
        return std::make_unique<GtkEntry>();
    case App::qt5Editor:
        return std::make_unique<Qt5Editor>();
    case App::xterm:
        return std::make_unique<XTerm>();
    case App::firefox:
        return std::make_unique<Firefox>();
    case App::qt6Assistant:
        return std::make_unique<Qt6Assistant>();
    }
    return nullptr;
}

const char* programOf(App app) {
    switch (app) {
    case App::qt6Window:
        return nullptr;
    case App::gtkEntry:
        return "zenity";
    case App::qt5Editor:
        return "featherpad";
    case App::xterm:
        return "xterm";
    case App::firefox:
        return "firefox-esr";
    case App::qt6Assistant:
        return Qt6Assistant::kProgram;
    }
    return nullptr;
}

void startTake(Trigger trigger) {
    switch (trigger) {
    case Trigger::shortcutToggle:
        EXPECT_EQ(xdotool({"key", "ctrl+shift+space"}), 0);
        break;
    case Trigger::shortcutHold:
        EXPECT_EQ(xdotool({"keydown", "ctrl+shift+space"}), 0);
        break;
    case Trigger::commandToggle:
        EXPECT_EQ(OrluneProcess::command("--toggle"), 0);
        break;
    }
}

void stopTake(Trigger trigger) {
    switch (trigger) {
    case Trigger::shortcutToggle:
        EXPECT_EQ(xdotool({"key", "ctrl+shift+space"}), 0);
        break;
    case Trigger::shortcutHold:
        EXPECT_EQ(xdotool({"keyup", "ctrl+shift+space"}), 0);
        break;
    case Trigger::commandToggle:
        EXPECT_EQ(OrluneProcess::command("--toggle"), 0);
        break;
    }
}

// From the stop (the key's release, the command) to the application's delivery line, per
// target, reported at the end of the run.
std::map<std::string, std::vector<double>>& stopToDelivery() {
    static std::map<std::string, std::vector<double>> figures;
    return figures;
}

class DeliveryMatrix : public ::testing::TestWithParam<Journey> {
protected:
    static void TearDownTestSuite() {
        for (auto& [target, values] : stopToDelivery()) {
            std::sort(values.begin(), values.end());
            std::cout << "stop to delivery, " << target << ": median " << values[values.size() / 2]
                      << " ms, max " << values.back() << " ms over " << values.size() << " takes\n";
        }
    }
};

TEST_P(DeliveryMatrix, TheDictationArrivesAndTheOutcomeSaysWhatHappened) {
    ORLUNE_REQUIRE_DESKTOP();
    const Journey journey = GetParam();
    const auto server = testsupport::PulseTestServer::fromEnvironment();
    ORLUNE_REQUIRE_PULSE(server);
    if (const char* program = programOf(journey.app)) {
        if (commandOutput(std::string("command -v ") + program).empty()) {
            if (servicesRequired()) {
                FAIL() << program << " is missing: scripts/install-deps installs it";
            }
            GTEST_SKIP() << program << " is not installed";
        }
    }
    const testsupport::TempDirectory home("orlune-matrix");
    const auto speech = server->makeSpeech("go forward ten meters", 4.0, home.path());
    setAccessibilityBus(journey.accessibilityOn);
    struct Restore {
        ~Restore() { setAccessibilityBus(true); }
    } restore;

    resetFocus();
    std::vector<std::pair<std::string, std::string>> settings;
    if (journey.trigger == Trigger::shortcutHold) {
        settings.emplace_back("orlune.settings.hotkey.mode", "\"hold\"");
    }
    OrluneProcess orlune(home.path(), settings);
    ASSERT_TRUE(orlune.waitReady());
    const std::unique_ptr<Destination> destination = destinationFor(journey.app);
    ASSERT_TRUE(destination->open(home.path()));
    spinFor(500ms); // the application registers its widgets on the accessibility bus

    startTake(journey.trigger);
    ASSERT_TRUE(spinUntil([] { return recording(); }, 60s));
    {
        testsupport::PulseFeeder feeder(server->fifo(), speech);
        ASSERT_TRUE(feeder.wait());
    }
    spinFor(300ms);
    const auto stopped = std::chrono::steady_clock::now();
    stopTake(journey.trigger);
    const std::optional<std::string> line = orlune.waitForLine(" chars for ", 120s);
    ASSERT_TRUE(line.has_value()) << "no delivery";
    const double took =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - stopped)
            .count();
    stopToDelivery()[appName(journey.app)].push_back(took);
    const std::string outcome = line->substr(line->rfind(": ") + 2);

    const std::string arrived = destination->readBack();
    ThreadPool workers(1);
    const auto store = SqliteDictationStore::makePersistent(false, workers);
    const std::vector<Dictation> saved = runBlocking(store->allDictations());
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(arrived, saved[0].text()) << *line;
    EXPECT_TRUE(outcome == "inserted" || outcome == "pasteSent") << *line;
    if (!journey.accessibilityOn || journey.app == App::xterm) {
        // Nothing was read back, so nothing may claim it was.
        EXPECT_EQ(outcome, "pasteSent") << *line;
    }
    // These expose their fields whenever the bus is on, so the text is read back.
    if (journey.accessibilityOn && (journey.app == App::gtkEntry || journey.app == App::firefox)) {
        EXPECT_EQ(outcome, "inserted") << *line;
    }
    if (HasFailure()) {
        for (const std::string& printed : orlune.lines()) {
            std::cout << "orlune-vesk: " << printed << "\n";
        }
    }
    std::cout << "journey " << appName(journey.app) << " " << triggerName(journey.trigger) << " "
              << (journey.accessibilityOn ? "bus on" : "bus off") << ": " << outcome << ", "
              << static_cast<long>(took) << " ms from the stop to the delivery\n";
}

std::vector<Journey> everyJourney() {
    std::vector<Journey> out;
    for (const App app : {App::qt6Window, App::gtkEntry, App::qt5Editor, App::xterm, App::firefox,
                          App::qt6Assistant}) {
        for (const Trigger trigger :
             {Trigger::shortcutToggle, Trigger::shortcutHold, Trigger::commandToggle}) {
            for (const bool on : {true, false}) {
                out.push_back(Journey{app, trigger, on});
            }
        }
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(Journeys, DeliveryMatrix, ::testing::ValuesIn(everyJourney()),
                         [](const ::testing::TestParamInfo<Journey>& row) {
                             return journeyName(row.param);
                         });

// Whether a line orlune-vesk printed from line `from` on holds `part`.
bool printedSince(OrluneProcess& orlune, std::size_t from, const std::string& part) {
    const std::vector<std::string>& lines = orlune.lines(20ms);
    return std::any_of(
        lines.begin() + static_cast<std::ptrdiff_t>(std::min(from, lines.size())), lines.end(),
        [&](const std::string& line) { return line.find(part) != std::string::npos; });
}

// A short press of a held shortcut must never leave the microphone open: fifty taps, each
// released at once, with a Qt window in front. Each tap is followed to its end: the take it
// started has ended and closed the microphone, or the log says it started none (the last take
// was still ending).
TEST(HoldMode, FiftyShortTapsNeverLeaveTheMicrophoneOpen) {
    ORLUNE_REQUIRE_DESKTOP();
    const auto server = testsupport::PulseTestServer::fromEnvironment();
    ORLUNE_REQUIRE_PULSE(server);
    const testsupport::TempDirectory home("orlune-taps");
    resetFocus();
    OrluneProcess orlune(home.path(), {{"orlune.settings.hotkey.mode", "\"hold\""}});
    ASSERT_TRUE(orlune.waitReady());
    TextWindow window({.title = "taps", .accessible = true});
    ASSERT_TRUE(window.waitReady());
    window.focus();
    spinFor(500ms);

    int takes = 0;
    int stuck = 0;
    for (int tap = 0; tap < 50; ++tap) {
        const std::size_t from = orlune.lines().size();
        ASSERT_EQ(xdotool({"key", "ctrl+shift+space"}), 0);
        bool started = false;
        if (!spinUntil(
                [&] {
                    started = printedSince(orlune, from, "starting dictation");
                    return started || printedSince(orlune, from, "dictation not started");
                },
                60s)) {
            ADD_FAILURE() << "tap " << tap << " left no trace";
            break;
        }
        if (!started) {
            continue;
        }
        ++takes;
        // The release finishes the take; nothing was said, so it ends without a text, and the
        // microphone closes with it.
        if (!spinUntil([&] { return printedSince(orlune, from, "dictation finished"); }, 60s)) {
            ADD_FAILURE() << "tap " << tap << "'s take never ended";
            break;
        }
        if (!spinUntil([] { return !recording(); }, 30s)) {
            ++stuck;
            std::cout << "tap " << tap << " left the microphone open\n";
        }
    }
    EXPECT_GT(takes, 0);
    EXPECT_EQ(stuck, 0);
    EXPECT_FALSE(recording()) << "a take is still listening";
    std::cout << "taps: " << takes << " of 50 started a take\n";
    if (HasFailure()) {
        for (const std::string& printed : orlune.lines()) {
            std::cout << "orlune-vesk: " << printed << "\n";
        }
    }
}

} // namespace
} // namespace orlune
