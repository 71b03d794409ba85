#pragma once

#include "Cleanup/ChatCompletions/PolishingAPIConnectionTest.hpp"
#include "Cleanup/Providers/PolishingAPIConfiguration.hpp"
#include "Core/Async/Task.hpp"
#include "Core/Services/HTTPTransport.hpp"
#include "OrluneFeatures/OnlineSettings/ConnectionTestFlight.hpp"
#include "OrluneFeatures/OnlineSettings/PolishingCredentialVault.hpp"

#include <memory>
#include <string_view>

namespace orlune {

// Runs one connection test of a polishing configuration at a time and publishes its progress
// and outcome. reset() (or a newer configuration) makes a running test's outcome stale: it is
// dropped when it arrives. Main thread only; make it with std::make_shared. Its test task holds
// only values and is cancelled when the controller goes.
class PolishingConnectionController final
    : public ConnectionTestFlight<PolishingAPIConnectionTest::Result>,
      public std::enable_shared_from_this<PolishingConnectionController> {
public:
    static constexpr std::string_view couldNotFinishMessage =
        "The connection test could not finish.";

    PolishingConnectionController() = default;

    // Returns at once while a test runs. An invalid configuration fails with its validation
    // message without testing. Otherwise the key is read from the vault and the provider test
    // races the configuration's time-out (unclamped); returns when the test ended or was made
    // stale. Never throws.
    Task<void> run(PolishingAPIConfiguration configuration,
                   std::shared_ptr<PolishingCredentialVault> vault,
                   std::shared_ptr<HTTPTransport> transport);
};

} // namespace orlune
