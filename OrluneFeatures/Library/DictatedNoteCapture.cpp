/*
 * Runs one capture in a fixed order: compose the note, refuse it if the store is degraded, get the
 * refiner, polish, and save. Polishing is the only step whose errors are absorbed, and
 * cancellation is kept apart so that it still ends the capture.
 */
#include "OrluneFeatures/Library/DictatedNoteCapture.hpp"

#include "Core/Async/Cancellation.hpp"
#include "Core/Log/OrluneLog.hpp"
#include "Core/Notes/NoteCaptureError.hpp"
#include "Core/Notes/NoteComposer.hpp"

#include <exception>
#include <optional>
#include <utility>

namespace orlune {

Task<Note> DictatedNoteCapture::capture(std::string spokenText, bool storageDegraded,
                                        StylePreset style, Steps steps, Date now) {
    std::optional<Note> composed = NoteComposer::makeNote(spokenText, now);
    if (!composed) {
        throw NoteCaptureError::emptyDictation();
    }
    if (storageDegraded) {
        throw NoteCaptureError::storageUnavailable();
    }
    Note note = std::move(*composed);
    // Outside the try block, so an error while making the refiner ends the capture instead of
    // falling back to the spoken words.
    std::shared_ptr<TextRefining> refiner = co_await steps.refiner();
    std::optional<RefinedText> polished;
    bool cancelled = false;
    try {
        polished = co_await refiner->refine(note.body, style);
    } catch (const Cancelled&) {
        cancelled = true;
    } catch (...) {
        OrluneLog::cleanup().error("Note capture polish failed; keeping spoken words");
    }
    if (cancelled) {
        throw Cancelled();
    }
    // A refiner may finish its deterministic stages although the caller was cancelled: a
    // cancelled capture saves nothing all the same.
    checkCancellation();
    if (polished && polished->text != note.body) {
        note.rawBody = note.body;
        note.body = polished->text;
    }
    co_await steps.save(note);
    co_return note;
}

} // namespace orlune
