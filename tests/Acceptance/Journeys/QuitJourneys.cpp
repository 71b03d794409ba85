// Ending the application in the middle of a take, the ways a person or the session does: "Quit
// Orlune" in the tray's menu, the session's SIGTERM at logout or shutdown, Ctrl+C, and SIGHUP
// when the terminal it runs in is closed. Every way the take is finished and saved as a Finish
// would save it, the process exits cleanly (under the sanitizers too) and no partial recording
// is left behind. Each way is tried ten times, since a teardown race shows only now and then.
// A process killed outright mid-take (SIGKILL) cannot save anything: the next start brings the
// take back from its recording.

#include "tests/Acceptance/Journeys/Journey.hpp"
#include "tests/Orlune_Vesk/Support/DesktopTesting.hpp"
#include "tests/Support/Audio/PulseTestServer.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <iostream>
#include <ostream>

namespace orlune::acceptance {
namespace {

using desktoptest::spinFor;
using desktoptest::spinUntil;

enum class Ending { quitFromTheTray, sigterm, sigint, sighup };

constexpr int kTrials = 10;

std::string endingName(Ending ending) {
    switch (ending) {
    case Ending::quitFromTheTray:
        return "QuitFromTheTray";
    case Ending::sigterm:
        return "Sigterm";
    case Ending::sigint:
        return "Sigint";
    case Ending::sighup:
        return "Sighup";
    }
    return "";
}

// The partial recordings a take leaves while it writes, anywhere under the data folder.
std::vector<std::filesystem::path> partialRecordings(const std::filesystem::path& data) {
    std::vector<std::filesystem::path> found;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(data, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (error) {
            break;
        }
        if (it->path().filename().string().find(".tmp-") != std::string::npos) {
            found.push_back(it->path());
        }
    }
    return found;
}

// The row's name in gtest's and ctest's lists, instead of its bytes.
void PrintTo(Ending ending, std::ostream* out) {
    *out << endingName(ending);
}

class QuitJourney : public Journey, public testing::WithParamInterface<Ending> {
protected:
    void SetUp() override {
        Journey::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        server_ = testsupport::PulseTestServer::fromEnvironment();
        ORLUNE_REQUIRE_PULSE(server_);
        speech_ = server_->makeSpeech("go forward ten meters", 3.0, home_.path());
    }

    void end(Ending ending) {
        switch (ending) {
        case Ending::quitFromTheTray:
            ASSERT_TRUE(tray_.click("Quit Orlune"));
            break;
        case Ending::sigterm:
            ASSERT_EQ(::kill(app_->pid(), SIGTERM), 0);
            break;
        case Ending::sigint:
            ASSERT_EQ(::kill(app_->pid(), SIGINT), 0);
            break;
        case Ending::sighup:
            ASSERT_EQ(::kill(app_->pid(), SIGHUP), 0);
            break;
        }
    }

    std::optional<testsupport::PulseTestServer> server_;
    std::filesystem::path speech_;
};

TEST_P(QuitJourney, AQuitMidTakeSavesTheTakeAndExitsCleanly) {
    for (int trial = 0; trial < kTrials; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial + 1));
        ASSERT_NO_FATAL_FAILURE(startApplication());
        ASSERT_TRUE(tray_.click("Start Dictation"));
        ASSERT_TRUE(spinUntil([&] { return server_->recording(); }, 60s))
            << "the application never opened the microphone";
        {
            testsupport::PulseFeeder feeder(server_->fifo(), speech_);
            ASSERT_TRUE(feeder.wait());
        }
        spinFor(300ms); // the last buffers reach the recogniser
        ASSERT_NO_FATAL_FAILURE(end(GetParam()));

        const std::optional<int> status = app_->process().waitForExit(180s);
        ASSERT_TRUE(status.has_value()) << "orlune-vesk did not exit";
        const bool clean = WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
        if (!clean) {
            for (const std::string& line : app_->process().lines()) {
                std::cout << "orlune-vesk: " << line << "\n";
            }
        }
        ASSERT_TRUE(clean) << "wait status " << *status;
        app_.reset();

        const std::vector<Dictation> saved = library();
        ASSERT_EQ(saved.size(), static_cast<std::size_t>(trial + 1)) << "the take was lost";
        const auto newest = std::max_element(
            saved.begin(), saved.end(),
            [](const Dictation& a, const Dictation& b) { return a.createdAt < b.createdAt; });
        EXPECT_FALSE(newest->text().empty()) << "the take was saved without what was said";
        EXPECT_TRUE(newest->audio.has_value()) << "the take was saved without audio";
        EXPECT_TRUE(partialRecordings(home_.path() / "data").empty());
    }
}

// With nothing running, a quit from the tray ends the process at once and cleanly, with nothing
// reported by the sanitizers at exit.
TEST_F(Journey, AnIdleQuitExitsCleanly) {
    ASSERT_NO_FATAL_FAILURE(startApplication());
    ASSERT_TRUE(tray_.click("Quit Orlune"));
    const std::optional<int> status = app_->process().waitForExit(60s);
    ASSERT_TRUE(status.has_value()) << "orlune-vesk did not exit";
    const bool clean = WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
    if (!clean) {
        for (const std::string& line : app_->process().lines()) {
            std::cout << "orlune-vesk: " << line << "\n";
        }
    }
    EXPECT_TRUE(clean) << "wait status " << *status;
}

// Killed outright while it records, the application leaves the take's unfinished recording and
// the words heard so far; the next start completes the recording and brings the take back as a
// "Recovered recording" that plays.
TEST_F(QuitJourney, ATakeKilledMidwayComesBackAtTheNextStart) {
    ASSERT_NO_FATAL_FAILURE(startApplication());
    ASSERT_TRUE(tray_.click("Start Dictation"));
    ASSERT_TRUE(spinUntil([&] { return server_->recording(); }, 60s))
        << "the application never opened the microphone";
    {
        testsupport::PulseFeeder feeder(server_->fifo(), speech_);
        ASSERT_TRUE(feeder.wait());
    }
    // The recording reaches the disk a fragment (about a second) at a time.
    const auto fragmentWritten = [this] {
        for (const std::filesystem::path& partial : partialRecordings(home_.path() / "data")) {
            std::error_code error;
            if (std::filesystem::file_size(partial, error) > 8192 && !error) {
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(spinUntil(fragmentWritten, 30s)) << "no fragment of the take reached the disk";
    ASSERT_EQ(::kill(app_->pid(), SIGKILL), 0);
    ASSERT_TRUE(app_->process().waitForExit(60s).has_value());
    app_.reset();
    ASSERT_TRUE(library().empty());
    ASSERT_FALSE(partialRecordings(home_.path() / "data").empty())
        << "the take left no recording to recover";

    ASSERT_NO_FATAL_FAILURE(startApplication());
    ASSERT_TRUE(spinUntil([&] { return library().size() == 1; }, 60s))
        << "the take did not come back";
    const Dictation back = library().front();
    EXPECT_EQ(back.title, std::optional<std::string>("Recovered recording"));
    ASSERT_TRUE(back.audio.has_value());
    EXPECT_GT(back.audio->durationSeconds(), 1.0);
    EXPECT_TRUE(partialRecordings(home_.path() / "data").empty());
}

INSTANTIATE_TEST_SUITE_P(Endings, QuitJourney,
                         testing::Values(Ending::quitFromTheTray, Ending::sigterm, Ending::sigint,
                                         Ending::sighup),
                         [](const testing::TestParamInfo<Ending>& row) {
                             return endingName(row.param);
                         });

} // namespace
} // namespace orlune::acceptance
