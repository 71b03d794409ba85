/*
 * Sends one fixed rewrite through a real PolishingAPIGenerator and turns each way it can end into
 * a Result. The configuration is validated first, then the generation task races the time limit,
 * and the kind of the race's outcome selects the text to show.
 */
#include "Cleanup/ChatCompletions/PolishingAPIConnectionTest.hpp"

#include "Cleanup/ChatCompletions/PolishingAPIGenerator.hpp"
#include "Cleanup/Timing/TimeoutRace.hpp"
#include "Core/Text/Trimming.hpp"

#include <algorithm>

namespace orlune {

Task<PolishingAPIConnectionTest::Result>
PolishingAPIConnectionTest::run(PolishingAPIConfiguration configuration, std::string apiKey,
                                std::shared_ptr<HTTPTransport> transport) {
    if (auto message = configuration.validationMessage()) {
        co_return Result::failed(std::move(*message));
    }
    // Must be read before the configuration is moved into the generator below. A setting of 2 s
    // gives 5 s, and 300 s gives 120 s.
    const Duration limit =
        Duration::fromSeconds(std::clamp(configuration.timeoutSeconds, 5.0, 120.0));
    auto generator = std::make_shared<PolishingAPIGenerator>(
        std::move(configuration), text::trimmed(apiKey), std::move(transport), 1024);
    // The fallback differs from the expected answer, so a model that reports nothing to change
    // returns "Connection fallback." and fails the comparison below.
    Task<std::string> generation = generateWith(std::move(generator), std::string(system),
                                                std::string(user), std::string(rawFallback));
    using Kind = TimeoutRace::Outcome<std::string>::Kind;
    const TimeoutRace::Outcome<std::string> outcome =
        co_await TimeoutRace::firstOutcome(limit, std::move(generation));
    switch (outcome.kind()) {
    case Kind::value:
        if (*outcome.value() == expectedAnswer) {
            co_return Result::success();
        }
        co_return Result::failed("The provider returned the wrong test payload.");
    case Kind::failure:
        co_return Result::failed(outcome.failureMessage());
    case Kind::timedOut:
        co_return Result::failed("The connection test timed out. Check the server and model.");
    // Leaves the switch for the cancellation result at the end.
    case Kind::cancelled:
        break;
    }
    co_return Result::failed("The connection test was cancelled.");
}

} // namespace orlune
