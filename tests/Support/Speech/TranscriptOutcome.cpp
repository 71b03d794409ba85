#include "tests/Support/Speech/TranscriptOutcome.hpp"

namespace orlune {

void PrintTo(const TranscriptEvent& event, std::ostream* os) {
    static const char* kinds[] = {"volatile", "finalized", "interrupted", "transcribing"};
    *os << kinds[static_cast<int>(event.kind())] << "(\"" << event.text() << "\")";
}

} // namespace orlune

namespace orlune::testsupport {

Task<TranscriptOutcome> drainTranscript(Stream<TranscriptEvent> stream) {
    TranscriptOutcome outcome;
    try {
        while (auto event = co_await stream.next()) {
            outcome.events.push_back(*event);
        }
    } catch (...) {
        outcome.error = std::current_exception();
    }
    co_return outcome;
}

std::optional<OrluneError> orluneErrorOf(const std::exception_ptr& error) {
    try {
        if (error) {
            std::rethrow_exception(error);
        }
    } catch (const OrluneError& e) {
        return e;
    } catch (...) {
    }
    return std::nullopt;
}

} // namespace orlune::testsupport
