#pragma once

#include "Core/Async/Task.hpp"
#include "Core/Records/Note.hpp"

#include <string>

namespace orlune {

// Turns dictated speech into a saved note without the main window. Reference-only: held by
// std::shared_ptr and shared, never copied.
class NoteCapturing {
public:
    virtual ~NoteCapturing() = default;

    // May warm up; never fails.
    virtual void prepare() = 0;
    // The saved note. Throws NoteCaptureError: emptyDictation when nothing usable was dictated,
    // storageUnavailable when the library runs on its in-memory fallback.
    virtual Task<Note> capture(std::string text) = 0;
};

} // namespace orlune
