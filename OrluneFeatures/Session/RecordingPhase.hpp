#pragma once

#include "Core/Errors/OrluneError.hpp"

#include <optional>
#include <string>

namespace orlune {

// Where a dictation take is. A plain value: two phases are equal when they are the same case
// and, for `failed`, carry equal errors (payload text included).
class RecordingPhase {
public:
    enum class Kind {
        idle,         // no take; the initial phase
        listening,    // capturing; live text may arrive
        paused,       // capture stopped by a pause or an interruption; the text so far is held
        transcribing, // the transcriber is working on captured audio
        finalizing,   // capture has ended; the text is being polished and saved
        done,         // the take was saved
        failed,       // the take failed with error()
    };

    // The idle phase.
    RecordingPhase() = default;

    static RecordingPhase idle() { return RecordingPhase(Kind::idle); }
    static RecordingPhase listening() { return RecordingPhase(Kind::listening); }
    static RecordingPhase paused() { return RecordingPhase(Kind::paused); }
    static RecordingPhase transcribing() { return RecordingPhase(Kind::transcribing); }
    static RecordingPhase finalizing() { return RecordingPhase(Kind::finalizing); }
    static RecordingPhase done() { return RecordingPhase(Kind::done); }
    static RecordingPhase failed(OrluneError error) { return RecordingPhase(std::move(error)); }

    Kind kind() const { return kind_; }
    bool is(Kind kind) const { return kind_ == kind; }
    // The error of a failed phase; null for every other phase.
    const OrluneError* error() const { return error_ ? &*error_ : nullptr; }

    // The case name, with the error's case for `failed` ("failed(noSpeechDetected)"), for logs.
    std::string description() const;

    bool operator==(const RecordingPhase&) const = default;

private:
    explicit RecordingPhase(Kind kind)
        : kind_(kind) {}
    explicit RecordingPhase(OrluneError error)
        : kind_(Kind::failed)
        , error_(std::move(error)) {}

    Kind kind_ = Kind::idle;
    std::optional<OrluneError> error_;
};

} // namespace orlune
