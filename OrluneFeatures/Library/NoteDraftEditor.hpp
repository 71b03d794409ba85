#pragma once

#include "Core/Async/Executor.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/ObservationRegistrar.hpp"
#include "Core/Async/Task.hpp"
#include "Core/Base/Duration.hpp"
#include "Core/Records/Note.hpp"
#include "Core/Records/RecordedAudio.hpp"
#include "OrluneFeatures/Library/NotesViewModel.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace orlune {

// The editor of one open note: its own copy of the note, which the title and body fields write
// into, saved through the notes model a debounce after the last edit (0.5 s in the notes pane),
// so typing does not write the store on every keystroke.
//
// Saves go through the notes model's chain and merge onto the stored note: the body always,
// the title only once it was edited here, the raw body and recording only once a take was
// appended here; pin and folder always stay as stored, so changes made in the list while the
// editor is open are kept. A dictated take is appended to the copy at once and saved right
// away together with any unsaved edits; edits typed meanwhile build on it, so nothing is lost.
// Saving never reports to the caller: failures show in the notes model's lastErrorMessage and
// the text stays in the copy for the next save.
//
// Main thread only; make it with std::make_shared. A scheduled save holds the editor until it
// ran.
class NoteDraftEditor : public std::enable_shared_from_this<NoteDraftEditor> {
public:
    enum class Property { note, replacement };

    // The last body replacement made by a reshape.
    struct Replacement {
        std::string before;
        std::string after;
        bool operator==(const Replacement&) const = default;
    };

    // Nothing pending, no replacement, no tasks.
    NoteDraftEditor(Note note, std::shared_ptr<NotesViewModel> notes, Duration debounce,
                    Executor& main = Executor::main());
    NoteDraftEditor(const NoteDraftEditor&) = delete;
    NoteDraftEditor& operator=(const NoteDraftEditor&) = delete;

    Subscription observe(Property property, std::function<void()> observer) const {
        return observation_.observe(property, std::move(observer));
    }

    const Note& note() const { return note_; }
    // Replaces the copy; announced only when it differs, and schedules no save.
    void setNote(Note note);
    const std::string& title() const { return note_.title; }
    // Always announced; a change schedules a save.
    void setTitle(std::string title);
    const std::string& body() const { return note_.body; }
    // Always announced; a change schedules a save.
    void setBody(std::string body);
    const std::optional<Replacement>& replacement() const { return replacement_; }

    // Appends a dictated take (the trimmed text after a blank line, its recording in place of
    // the note's own) and saves at once with every unsaved edit. A blank text changes nothing.
    void appendDictation(std::string text, std::optional<RecordedAudio> recording,
                         std::optional<std::string> rawText);
    // Appends a text below the body, one blank line after its last non-blank line, as a body
    // edit. A blank text changes nothing.
    void append(std::string text);
    // Whether the body is exactly `text`.
    bool bodyEquals(std::string_view text) const { return note_.body == text; }
    // Replaces the body by `newText` when it is still exactly `source` (a reshape's input);
    // false, changing nothing, when the user changed it meanwhile.
    bool replaceBody(std::string newText, std::string_view source);
    // Whether the body is still exactly the last replacement's result.
    bool canUndoReplacement() const;
    // Puts the replaced body back, as a body edit, when canUndoReplacement().
    void undoReplacement();

    // Whether the edited note was in `oldList` and is not in `newList`. A note never saved is
    // not in either, so it is not removed.
    bool noteRemoved(const std::vector<Note>& oldList, const std::vector<Note>& newList) const;
    // Drops unsaved edits and every save of this editor that has not reached its turn yet (its
    // note left the list: nothing may write it back). Saves already running finish.
    void cancelPending();
    // Starts saving unsaved edits now, without the debounce; returns at once.
    void flush();

private:
    void edited(Note before, bool titleChanged);
    NotesViewModel::Draft draft(const Note& note) const;
    void startSave(Task<void> save);
    static Task<void> debouncedSave(std::shared_ptr<NoteDraftEditor> self, Duration debounce);
    static Task<void> save(std::shared_ptr<NoteDraftEditor> self, NotesViewModel::Draft draft);

    ObservationRegistrar<Property> observation_;
    Note note_;
    std::optional<Replacement> replacement_;
    std::shared_ptr<NotesViewModel> notes_;
    Duration debounce_;
    Executor* main_;
    std::optional<Note> pending_;
    std::optional<Handle<void>> saveTask_;
    std::optional<Handle<void>> appendTask_;
    bool titleEdited_ = false;
    bool takeAppended_ = false;
    // Recordings a take replaced whose files go once a save carrying that change succeeded.
    std::vector<RecordedAudio> replacedRecordings_;
    // Stopped by cancelPending: saves queued before are dropped at their turn.
    std::stop_source live_;
};

} // namespace orlune
