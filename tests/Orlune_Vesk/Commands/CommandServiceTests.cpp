// The D-Bus command service on the private session bus, and `orlune-vesk --toggle` handing
// its command to the instance that owns the name.

#include "Orlune_Vesk/App/InstanceLock.hpp"
#include "Orlune_Vesk/Commands/DictationCommandService.hpp"
#include "tests/Orlune_Vesk/Support/DesktopTesting.hpp"
#include "tests/Support/Files/TempDirectory.hpp"
#include "tests/Support/Process/PipedChild.hpp"
#include "tests/Support/Process/ScopedEnvironment.hpp"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <fstream>
#include <future>
#include <string>
#include <vector>

extern char** environ;

namespace orlune {
namespace {

using namespace desktoptest;

// A second connection to the bus, as another process would have.
QDBusConnection otherConnection(const QString& name) {
    return QDBusConnection::connectToBus(QString::fromUtf8(std::getenv("ORLUNE_TEST_DBUS_ADDRESS")),
                                         name);
}

int runApplication(const std::vector<std::string>& arguments) {
    std::vector<std::string> all{ORLUNE_VESK_BINARY};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : all) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, ORLUNE_VESK_BINARY, nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    int status = 0;
    // This loop serves the call the child makes.
    spinUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 60s);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class CommandServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!desktopAvailable()) {
            return;
        }
        service_ = std::make_unique<DictationCommandService>(
            QDBusConnection::sessionBus(), [this](DictationCommand c) { received_.push_back(c); });
        service_->setActivateHandler([this] { ++activations_; });
        ASSERT_TRUE(service_->publish());
    }

    std::unique_ptr<DictationCommandService> service_;
    std::vector<DictationCommand> received_;
    int activations_ = 0;
};

TEST_F(CommandServiceTest, EachMethodReachesTheHandler) {
    ORLUNE_REQUIRE_DESKTOP();
    QDBusConnection caller = otherConnection(QStringLiteral("caller"));
    for (const DictationCommand c : {DictationCommand::toggle, DictationCommand::start,
                                     DictationCommand::finish, DictationCommand::cancel}) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            DictationCommandService::kServiceName, DictationCommandService::kObjectPath,
            DictationCommandService::kInterface,
            QString::fromUtf8(DictationCommands::methodName(c).data()));
        QDBusPendingCall pending = caller.asyncCall(call);
        ASSERT_TRUE(spinUntil([&] { return pending.isFinished(); }));
        EXPECT_FALSE(pending.isError()) << pending.error().message().toStdString();
    }
    // Each command runs once its call has been answered.
    EXPECT_TRUE(spinUntil([&] { return received_.size() == 4; }));
    EXPECT_EQ(received_,
              (std::vector<DictationCommand>{DictationCommand::toggle, DictationCommand::start,
                                             DictationCommand::finish, DictationCommand::cancel}));
    QDBusConnection::disconnectFromBus(QStringLiteral("caller"));
}

TEST_F(CommandServiceTest, ASecondInstanceCannotTakeTheName) {
    ORLUNE_REQUIRE_DESKTOP();
    QDBusConnection second = otherConnection(QStringLiteral("second"));
    DictationCommandService other(second, [](DictationCommand) {});
    EXPECT_FALSE(other.publish());
    QDBusConnection::disconnectFromBus(QStringLiteral("second"));
}

TEST_F(CommandServiceTest, TheToggleOptionIsHandedToTheRunningInstance) {
    ORLUNE_REQUIRE_DESKTOP();
    EXPECT_EQ(runApplication({"--toggle"}), 0);
    EXPECT_TRUE(spinUntil([&] { return received_.size() == 1; }));
    EXPECT_EQ(received_, std::vector<DictationCommand>{DictationCommand::toggle});
    EXPECT_EQ(runApplication({"--cancel"}), 0);
    EXPECT_TRUE(spinUntil([&] { return received_.size() == 2; }));
    EXPECT_EQ(received_.back(), DictationCommand::cancel);
    // Without an option the second start brings the running one's window forward.
    EXPECT_EQ(runApplication({}), 0);
    EXPECT_TRUE(spinUntil([&] { return activations_ == 1; }));
    EXPECT_EQ(received_.size(), 2u);
    EXPECT_EQ(runApplication({"--bogus"}), 2);
    EXPECT_EQ(runApplication({"--help"}), 0);
}

// The name's owner is checked before anything is sent: one of another uid (or of a uid the bus
// will not tell) is reported and told nothing; this user's instance without a command is asked
// to show its window.
TEST_F(CommandServiceTest, TheOwnersUidIsCheckedBeforeAnythingIsSent) {
    ORLUNE_REQUIRE_DESKTOP();
    QDBusConnection second = otherConnection(QStringLiteral("second-start"));
    using Kind = DictationCommandService::HandOff::Kind;
    struct Case {
        const char* name;
        std::optional<uid_t> ownerUid;
        std::optional<DictationCommand> command;
        Kind kind;
    };
    const std::vector<Case> cases = {
        {"otherUser", ::getuid() + 1, DictationCommand::toggle, Kind::squatter},
        {"otherUserWithoutCommand", ::getuid() + 1, std::nullopt, Kind::squatter},
        {"unknownUid", std::nullopt, DictationCommand::cancel, Kind::squatter},
        {"ours", ::getuid(), std::nullopt, Kind::forwarded},
    };
    for (const Case& c : cases) {
        // Asked from another thread, as a second process would: this loop serves the answer.
        std::future<DictationCommandService::HandOff> asking = std::async(std::launch::async, [&] {
            return DictationCommandService::handOff(second, c.command,
                                                    [&c](const QString&) { return c.ownerUid; });
        });
        spinUntil([&] { return asking.wait_for(0s) == std::future_status::ready; }, 20s);
        const auto handOff = asking.get();
        EXPECT_EQ(handOff.kind, c.kind) << c.name;
        EXPECT_EQ(handOff.ownerUid, c.ownerUid) << c.name;
    }
    EXPECT_TRUE(spinUntil([&] { return activations_ == 1; }));
    spinFor(100ms);
    EXPECT_TRUE(received_.empty());
    EXPECT_EQ(activations_, 1);
    service_.reset();
    EXPECT_TRUE(spinUntil([&] {
        return DictationCommandService::handOff(second, DictationCommand::toggle).kind ==
               Kind::noOwner;
    }));
    QDBusConnection::disconnectFromBus(QStringLiteral("second-start"));
}

// A process of another user that took the name on a bus both can reach: `orlune-vesk --toggle`
// says so and gives it nothing, and starts Orlune itself instead of leaving.
TEST(CommandServiceSquatter, AnotherUsersProcessHoldingTheNameIsReportedNeverObeyed) {
    ORLUNE_REQUIRE_DESKTOP();
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can run a process of another user";
    }
    // A bus of the test's own that lets every user in, on an abstract socket (no file modes).
    testsupport::TempDirectory dir("orlune-squatter-bus");
    const auto config = dir.path() / "bus.conf";
    std::ofstream(config)
        << R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:abstract=)"
        << dir.path().string() << R"(/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
    const auto deadline = [] { return testsupport::PipedChild::Clock::now() + 30s; };
    testsupport::PipedChild bus("/usr/bin/dbus-daemon", {"--config-file=" + config.string(),
                                                         "--nofork", "--print-address=1"});
    std::string address;
    bus.readLines(
        deadline(), [&](const std::string& line) { address = line; }, 1);
    ASSERT_FALSE(address.empty());

    testsupport::PipedChild squatter(ORLUNE_TEST_BUS_SQUATTER, {address, "65534"});
    std::vector<std::string> obeyed;
    bool ready = false;
    squatter.readLines(
        deadline(), [&](const std::string& line) { ready = line == "ready"; }, 1);
    ASSERT_TRUE(ready);

    const testsupport::ScopedEnvironment environment({{"DBUS_SESSION_BUS_ADDRESS", address}});
    testsupport::PipedChild second(
        "/bin/sh", {"-c", std::string("exec ") + ORLUNE_VESK_BINARY + " --toggle 2>&1"});
    bool reported = false;
    const auto until = deadline();
    while (!reported && second.readLines(
                            until,
                            [&](const std::string& line) {
                                reported =
                                    line.find("held by a process of another user (uid 65534)") !=
                                    std::string::npos;
                            },
                            1) > 0) {
    }
    (void)second.killAndWait();
    squatter.readLines(testsupport::PipedChild::Clock::now() + 1s,
                       [&](const std::string& line) { obeyed.push_back(line); });
    EXPECT_TRUE(reported);
    EXPECT_TRUE(obeyed.empty()) << obeyed.front();
}

TEST(CommandService, CallersOfAnotherUserAreRefused) {
    ORLUNE_REQUIRE_DESKTOP();
    std::vector<DictationCommand> received;
    DictationCommandService service(
        QDBusConnection::sessionBus(), [&](DictationCommand c) { received.push_back(c); },
        [](const QString&) -> std::optional<uid_t> { return ::getuid() + 1; });
    ASSERT_TRUE(service.publish());
    QDBusConnection caller = otherConnection(QStringLiteral("stranger"));
    QDBusMessage call = QDBusMessage::createMethodCall(
        DictationCommandService::kServiceName, DictationCommandService::kObjectPath,
        DictationCommandService::kInterface, QStringLiteral("Toggle"));
    QDBusPendingCall pending = caller.asyncCall(call);
    ASSERT_TRUE(spinUntil([&] { return pending.isFinished(); }));
    EXPECT_TRUE(pending.isError());
    EXPECT_EQ(pending.error().type(), QDBusError::AccessDenied);
    EXPECT_TRUE(received.empty());
    QDBusConnection::disconnectFromBus(QStringLiteral("stranger"));
}

// One complete instance per data folder, whether or not a bus can reach it: a start on a
// locked folder without a bus says so and leaves with 1, a command as well as a plain start.
TEST(InstanceLock, ASecondStartOnTheSameLibraryLeavesWithoutABus) {
    ORLUNE_REQUIRE_DESKTOP();
    const testsupport::TempDirectory home("orlune-instance-lock");
    const auto folder = home.path() / "data" / "dev.eriverizav.ori";
    std::string problem;
    const std::optional<InstanceLock> held = InstanceLock::acquire(folder, problem);
    ASSERT_TRUE(held.has_value()) << problem;
    // The kernel's lock is per opening: a second one, in this process too, is refused.
    EXPECT_FALSE(InstanceLock::acquire(folder, problem).has_value());
    EXPECT_EQ(problem, "");

    const testsupport::ScopedEnvironment environment(
        {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (home.path() / "no-bus").string()},
         {"XDG_DATA_HOME", (home.path() / "data").string()},
         {"XDG_CONFIG_HOME", (home.path() / "config").string()},
         {"XDG_CACHE_HOME", (home.path() / "cache").string()}});
    EXPECT_EQ(runApplication({"--toggle"}), 1);
    EXPECT_EQ(runApplication({}), 1);
}

TEST(DictationCommands, OptionsAndMethodNames) {
    EXPECT_EQ(DictationCommands::fromOption("--toggle"), DictationCommand::toggle);
    EXPECT_EQ(DictationCommands::fromOption("--start"), DictationCommand::start);
    EXPECT_EQ(DictationCommands::fromOption("--finish"), DictationCommand::finish);
    EXPECT_EQ(DictationCommands::fromOption("--cancel"), DictationCommand::cancel);
    EXPECT_FALSE(DictationCommands::fromOption("toggle").has_value());
    EXPECT_EQ(DictationCommands::methodName(DictationCommand::toggle), "Toggle");
}

TEST(DictationCommands, ACommandLineIsOneCommandOrHelp) {
    using Kind = DictationCommands::Parsed::Kind;
    struct Case {
        std::vector<const char*> arguments;
        Kind kind;
        std::optional<DictationCommand> command;
    };
    const std::vector<Case> cases = {
        {{}, Kind::run, std::nullopt},
        {{"--finish"}, Kind::run, DictationCommand::finish},
        {{"--toggle", "--cancel"}, Kind::invalid, std::nullopt},
        {{"--toggle", "-h"}, Kind::help, std::nullopt},
        {{"--bogus", "--help"}, Kind::invalid, std::nullopt},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv{"orlune-vesk"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        const auto parsed = DictationCommands::parse(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(parsed.kind, c.kind) << argv.size();
        if (c.kind == Kind::run) {
            EXPECT_EQ(parsed.command, c.command);
        }
    }
}

} // namespace
} // namespace orlune
