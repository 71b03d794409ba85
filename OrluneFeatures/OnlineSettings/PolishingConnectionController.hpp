#pragma once

#include "Cleanup/ChatCompletions/PolishingAPIConnectionTest.hpp"
#include "Cleanup/Providers/PolishingAPIConfiguration.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/ObservationRegistrar.hpp"
#include "Core/Async/Task.hpp"
#include "Core/Services/HTTPTransport.hpp"
#include "OrluneFeatures/OnlineSettings/PolishingCredentialVault.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace orlune {

// Runs one connection test of a polishing configuration at a time and publishes its progress
// and outcome. reset() (or a newer configuration) makes a running test's outcome stale: it is
// dropped when it arrives. Main thread only; make it with std::make_shared. Its test task holds
// only values and is cancelled when the controller goes.
class PolishingConnectionController
    : public std::enable_shared_from_this<PolishingConnectionController> {
public:
    using Result = PolishingAPIConnectionTest::Result;
    enum class Property { result, isTesting };

    static constexpr std::string_view couldNotFinishMessage =
        "The connection test could not finish.";
    static constexpr std::string_view timedOutMessage =
        "The connection test timed out. Check the server and model.";

    PolishingConnectionController() = default;
    ~PolishingConnectionController();
    PolishingConnectionController(const PolishingConnectionController&) = delete;
    PolishingConnectionController& operator=(const PolishingConnectionController&) = delete;

    Subscription observe(Property property, std::function<void()> observer) const {
        return observation_.observe(property, std::move(observer));
    }

    // None until a test ended; none again after reset() or a cancelled test.
    const std::optional<Result>& result() const { return result_; }
    bool isTesting() const { return isTesting_; }

    // Returns at once while a test runs. An invalid configuration fails with its validation
    // message without testing. Otherwise the key is read from the vault and the provider test
    // races the configuration's time-out (unclamped); returns when the test ended or was made
    // stale. Never throws.
    Task<void> run(PolishingAPIConfiguration configuration,
                   std::shared_ptr<PolishingCredentialVault> vault,
                   std::shared_ptr<HTTPTransport> transport);
    // Cancels a running test and clears the state; its late outcome is dropped.
    void reset();

private:
    static Task<void> runTest(std::weak_ptr<PolishingConnectionController> weak,
                              PolishingAPIConfiguration configuration,
                              std::shared_ptr<PolishingCredentialVault> vault,
                              std::shared_ptr<HTTPTransport> transport);
    void setResult(std::optional<Result> result);
    void setTesting(bool testing);

    std::optional<Result> result_;
    bool isTesting_ = false;
    int revision_ = 0;
    std::optional<Handle<void>> task_;
    ObservationRegistrar<Property> observation_;
};

} // namespace orlune
