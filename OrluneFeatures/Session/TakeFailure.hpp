#pragma once

#include "Core/Errors/OrluneError.hpp"

#include <exception>
#include <string>

namespace orlune {

// How the errors that end or mar a take are put into words. Pure.
struct TakeFailure {
    // The error a failed capture shows: an online transcription error becomes
    // transcriberUnavailable with its user-facing text, an OrluneError stays as it is, anything
    // else becomes transcriberUnavailable with its plain description.
    static OrluneError captureError(const std::exception_ptr& error);
    // What failed, for a summary line: the reason a case carries, else its user-facing text.
    static std::string reason(const OrluneError& error);
};

} // namespace orlune
