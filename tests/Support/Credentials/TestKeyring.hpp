#pragma once

#include <optional>
#include <string>

namespace orlune::testsupport {

// The private keyring of scripts/services/keyring.sh. Points libsecret at its bus (call before
// libsecret's first use in the process) and returns the bus address; none when the service is
// not running.
std::optional<std::string> useTestKeyring();

// True when a test must fail instead of skipping without the keyring (scripts/test sets
// ORLUNE_REQUIRE_SERVICES).
bool keyringRequired();

} // namespace orlune::testsupport
