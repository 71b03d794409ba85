// One QApplication for a desktop test executable, on the private X server and session bus
// that scripts/services start (x11.sh, keyring.sh, atspi.sh). Without them the application
// runs offscreen and the tests that need them skip (or fail under ORLUNE_REQUIRE_SERVICES).

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <memory>

namespace {

class DesktopApplicationEnvironment final : public testing::Environment {
public:
    void SetUp() override {
        if (const char* bus = std::getenv("ORLUNE_TEST_DBUS_ADDRESS")) {
            setenv("DBUS_SESSION_BUS_ADDRESS", bus, 1);
        }
        setenv("QT_QPA_PLATFORM", std::getenv("DISPLAY") != nullptr ? "xcb" : "offscreen", 1);
        app_ = std::make_unique<QApplication>(argc_, argv_);
    }
    void TearDown() override { app_.reset(); }

private:
    int argc_ = 1;
    char name_[24] = "orlune-desktop-test";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};

[[maybe_unused]] testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new DesktopApplicationEnvironment);

} // namespace
