#pragma once

#include "Core/Async/Stream.hpp"
#include "Core/Async/Task.hpp"
#include "Core/Errors/OrluneError.hpp"
#include "Core/Records/TranscriptEvent.hpp"

#include <exception>
#include <optional>
#include <ostream>
#include <vector>

namespace orlune {

// How gtest shows an event in a failed expectation: its kind and text.
void PrintTo(const TranscriptEvent& event, std::ostream* os);

} // namespace orlune

namespace orlune::testsupport {

// What a consumer saw of a transcriber's stream: its events and the error it ended with.
struct TranscriptOutcome {
    std::vector<TranscriptEvent> events;
    std::exception_ptr error;
};

// Reads `stream` to its end.
Task<TranscriptOutcome> drainTranscript(Stream<TranscriptEvent> stream);

// The OrluneError `error` holds; none without an error or for any other one.
std::optional<OrluneError> orluneErrorOf(const std::exception_ptr& error);

} // namespace orlune::testsupport
