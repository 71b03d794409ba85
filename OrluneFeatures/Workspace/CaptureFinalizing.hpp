#pragma once

#include "Cleanup/Titles/AutoTitleService.hpp"
#include "Core/Async/Task.hpp"
#include "Core/Records/Dictation.hpp"
#include "Core/Records/Note.hpp"
#include "OrluneFeatures/Library/HistoryViewModel.hpp"
#include "OrluneFeatures/Library/NotesViewModel.hpp"
#include "OrluneFeatures/Workspace/CleanupComposing.hpp"

#include <memory>
#include <vector>

namespace orlune {

// The steps after a capture was saved: file a new dictation into the default folder, then give
// it (or a note) its automatic title. Written only against the library models and the cleanup
// requirements. Main thread only.
class CaptureFinalizing : public virtual CleanupComposing {
public:
    ~CaptureFinalizing() override = default;

    virtual std::shared_ptr<HistoryViewModel> history() const = 0;
    virtual std::shared_ptr<NotesViewModel> notes() const = 0;
    // Runs first in every finalizeDictation.
    virtual void willFinalizeCapture() = 0;

    // Titles from the local rewrite model when it serves polishing (3 s, at most 6 words,
    // falling back to the heuristic), else the heuristic; nothing when automatic titles are off.
    AutoTitleService makeAutoTitleService() const;
    // Starts, on the main executor, the default-folder step and then the automatic title, and
    // returns at once. A dictation the history does not list yet is read into it first (that
    // record alone, put at its place), so a record saved elsewhere (a take, another window)
    // still gets its title.
    void finalizeDictation(const Dictation& dictation);
    // The same work, awaited: for callers that must know the title is in place.
    Task<void> finalizeDictationNow(const Dictation& dictation);
    // Starts the automatic title of a note and returns at once.
    void finalizeNote(const Note& note);
    // After an import saved `dictations`: reloads the history once, then finalizes each in
    // order, so every imported record is listed before its title is asked for.
    Task<void> finalizeImported(std::vector<Dictation> dictations);

private:
    static Task<void> finalizeRun(std::shared_ptr<HistoryViewModel> history, Dictation dictation,
                                  AutoTitleService service);
};

} // namespace orlune
