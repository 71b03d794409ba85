#include "tests/Support/Credentials/TestKeyring.hpp"

#include <cstdlib>

namespace orlune::testsupport {

std::optional<std::string> useTestKeyring() {
    const char* address = std::getenv("ORLUNE_TEST_DBUS_ADDRESS");
    if (address == nullptr || *address == '\0') {
        return std::nullopt;
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", address, 1);
    return std::string(address);
}

bool keyringRequired() {
    return std::getenv("ORLUNE_REQUIRE_SERVICES") != nullptr;
}

} // namespace orlune::testsupport
