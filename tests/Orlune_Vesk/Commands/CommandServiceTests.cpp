// The D-Bus command service on the private session bus, and `orlune-vesk --toggle` handing
// its command to the instance that owns the name.

#include "Orlune_Vesk/Commands/DictationCommandService.hpp"
#include "tests/Orlune_Vesk/Support/DesktopTesting.hpp"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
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
        ASSERT_TRUE(service_->publish());
    }

    std::unique_ptr<DictationCommandService> service_;
    std::vector<DictationCommand> received_;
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
    EXPECT_EQ(received_, std::vector<DictationCommand>{DictationCommand::toggle});
    EXPECT_EQ(runApplication({"--cancel"}), 0);
    EXPECT_EQ(received_.back(), DictationCommand::cancel);
    // Without an option the second start only says so.
    EXPECT_EQ(runApplication({}), 0);
    EXPECT_EQ(received_.size(), 2u);
    EXPECT_EQ(runApplication({"--bogus"}), 2);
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

TEST(DictationCommands, OptionsAndMethodNames) {
    EXPECT_EQ(DictationCommands::fromOption("--toggle"), DictationCommand::toggle);
    EXPECT_EQ(DictationCommands::fromOption("--start"), DictationCommand::start);
    EXPECT_EQ(DictationCommands::fromOption("--finish"), DictationCommand::finish);
    EXPECT_EQ(DictationCommands::fromOption("--cancel"), DictationCommand::cancel);
    EXPECT_FALSE(DictationCommands::fromOption("toggle").has_value());
    EXPECT_EQ(DictationCommands::methodName(DictationCommand::toggle), "Toggle");
}

} // namespace
} // namespace orlune
