#pragma once

#include "Cleanup/Generative/RewriteGenerating.hpp"
#include "Cleanup/Timing/TimeoutRace.hpp"
#include "Core/Async/Cancellation.hpp"
#include "Core/Async/Task.hpp"
#include "Core/Base/Duration.hpp"
#include "Core/Text/ControlCharacters.hpp"
#include "Core/Text/Trimming.hpp"

#include <memory>
#include <string>

namespace orlune {

// How a generative stage names its three failures; each stage has its own error type.
template <class Error>
struct RacedPolishErrors {
    Error (*emptyResponse)();
    Error (*failed)(std::string message);
    Error (*timedOut)();
};

// One generative polish raced against its budget: the trimmed answer without control characters
// (text::withoutControlCharacters: it is typed into terminals too), or the stage's error for an
// answer empty then, a failure or a time-out. A cancelled caller gets Cancelled, never an error of
// the stage.
template <class Error>
Task<std::string> racedPolish(std::shared_ptr<RewriteGenerating> generator, std::string system,
                              std::string user, std::string text, Duration timeout,
                              RacedPolishErrors<Error> errors) {
    using Kind = typename TimeoutRace::Outcome<std::string>::Kind;
    TimeoutRace::Outcome<std::string> outcome = co_await TimeoutRace::firstOutcome(
        timeout,
        generateWith(std::move(generator), std::move(system), std::move(user), std::move(text)));
    switch (outcome.kind()) {
    case Kind::value: {
        std::string answer = text::trimmed(text::withoutControlCharacters(*outcome.value()));
        if (answer.empty()) {
            throw errors.emptyResponse();
        }
        co_return answer;
    }
    case Kind::failure:
        throw errors.failed(outcome.failureMessage());
    case Kind::timedOut:
        throw errors.timedOut();
    case Kind::cancelled:
        break;
    }
    throw Cancelled();
}

// A blank text skips the model: it comes back as it is.
inline Task<std::string> unchangedText(std::string text) {
    co_return text;
}

} // namespace orlune
