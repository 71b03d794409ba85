/*
 * Keeps a working copy of one note, changes it on each edit and passes drafts of it to the notes
 * model for writing. Title and body edits go through edited(), which parks a snapshot in pending_
 * and restarts a delay; the delayed task, flush() or a dictated take then turns the copy into a
 * draft. The flags and replaced recordings kept here tell the model which fields this editor may
 * overwrite.
 */
#include "OrluneFeatures/Library/NoteDraftEditor.hpp"

#include "Core/Async/Cancellation.hpp"
#include "Core/Async/Sleep.hpp"
#include "Core/Text/Regex.hpp"
#include "Core/Text/Trimming.hpp"
#include "OrluneFeatures/Library/RecordLookup.hpp"

#include <algorithm>
#include <utility>

namespace orlune {

NoteDraftEditor::NoteDraftEditor(Note note, std::shared_ptr<NotesViewModel> notes,
                                 Duration debounce, Executor& main)
    : note_(std::move(note))
    , notes_(std::move(notes))
    , debounce_(debounce)
    , main_(&main) {}

void NoteDraftEditor::setNote(Note note) {
    if (note == note_) {
        return;
    }
    note_ = std::move(note);
    observation_.notify(Property::note);
}

void NoteDraftEditor::setTitle(std::string title) {
    Note before = note_;
    note_.title = std::move(title);
    edited(std::move(before), true);
}

void NoteDraftEditor::setBody(std::string body) {
    Note before = note_;
    note_.body = std::move(body);
    edited(std::move(before), false);
}

void NoteDraftEditor::edited(Note before, bool titleChanged) {
    // Observers hear of an edit even when the text is the same; only a real difference goes on to
    // schedule a save.
    observation_.notify(Property::note);
    if (note_ == before) {
        return;
    }
    if (titleChanged) {
        titleEdited_ = true;
    }
    pending_ = note_;
    // Cancelling restarts the wait: with a 0.5 s debounce, edits at 0 s and 0.3 s give one save at
    // about 0.8 s.
    if (saveTask_) {
        saveTask_->cancel();
    }
    saveTask_ = spawn(*main_, debouncedSave(shared_from_this(), debounce_));
}

Task<void> NoteDraftEditor::debouncedSave(std::shared_ptr<NoteDraftEditor> self,
                                          Duration debounce) {
    bool cancelled = false;
    try {
        co_await sleepFor(debounce);
    } catch (const Cancelled&) {
        cancelled = true;
    }
    if (cancelled || !self->pending_) {
        co_return;
    }
    NotesViewModel::Draft draft = self->draft(*self->pending_);
    // Cleared before the await, so an edit typed while the save runs sets a new pending_ that this
    // task does not wipe.
    self->pending_.reset();
    co_await save(self, std::move(draft));
}

// Neither flag is set back to false, so after a failed save the next draft still carries the title
// or the take.
NotesViewModel::Draft NoteDraftEditor::draft(const Note& note) const {
    return NotesViewModel::Draft{note, titleEdited_, takeAppended_, replacedRecordings_};
}

Task<void> NoteDraftEditor::save(std::shared_ptr<NoteDraftEditor> self,
                                 NotesViewModel::Draft draft) {
    // Copied before the draft is moved away. Only these recordings leave the list on success: if
    // [a] was sent and a take added b meanwhile, b stays for the next save.
    const std::vector<RecordedAudio> sent = draft.replacedRecordings;
    Task<bool> write = self->notes_->saveDraft(std::move(draft), self->live_.get_token());
    const bool saved = co_await std::move(write);
    if (saved) {
        auto& kept = self->replacedRecordings_;
        kept.erase(std::remove_if(kept.begin(), kept.end(),
                                  [&sent](const RecordedAudio& r) {
                                      return std::find(sent.begin(), sent.end(), r) != sent.end();
                                  }),
                   kept.end());
    }
}

void NoteDraftEditor::startSave(Task<void> saveTask) {
    saveTask_ = spawn(*main_, std::move(saveTask));
}

void NoteDraftEditor::appendDictation(std::string text, std::optional<RecordedAudio> recording,
                                      std::optional<std::string> rawText) {
    if (text::isBlank(text)) {
        return;
    }
    if (saveTask_) {
        // Only a waiting debounce stops here; the unsaved edits go with the take.
        saveTask_->cancel();
    }
    // The copy already holds these edits. A snapshot left here would predate the take, and a later
    // flush() would write the older body and recording over it.
    pending_.reset();
    Note appended = note_.appending(text, rawText, notes_->clock().now());
    if (recording) {
        // With the same filename nothing is queued for removal, since that file is the one the
        // note goes on using.
        if (note_.audio && note_.audio->filename != recording->filename) {
            replacedRecordings_.push_back(*note_.audio);
        }
        appended.audio = std::move(recording);
    }
    takeAppended_ = true;
    setNote(std::move(appended));
    appendTask_ = spawn(*main_, save(shared_from_this(), draft(note_)));
}

void NoteDraftEditor::append(std::string text) {
    const std::string addition = text::trimmed(text);
    if (addition.empty()) {
        return;
    }
    static const text::Regex trailingBlanks("\\s+$");
    const std::string kept = trailingBlanks.replacingAll(note_.body, "");
    setBody(kept.empty() ? addition : kept + "\n\n" + addition);
}

bool NoteDraftEditor::replaceBody(std::string newText, std::string_view source) {
    if (note_.body != source) {
        return false;
    }
    // Both texts are copied before setBody(), which overwrites the body that source may point into
    // and takes newText away.
    Replacement replacement{std::string(source), newText};
    setBody(std::move(newText));
    replacement_ = std::move(replacement);
    observation_.notify(Property::replacement);
    return true;
}

bool NoteDraftEditor::canUndoReplacement() const {
    return replacement_ && replacement_->after == note_.body;
}

void NoteDraftEditor::undoReplacement() {
    if (!canUndoReplacement()) {
        return;
    }
    std::string before = std::move(replacement_->before);
    replacement_.reset();
    observation_.notify(Property::replacement);
    setBody(std::move(before));
}

bool NoteDraftEditor::noteRemoved(const std::vector<Note>& oldList,
                                  const std::vector<Note>& newList) const {
    return findRecord(oldList, note_.id).has_value() && !findRecord(newList, note_.id);
}

void NoteDraftEditor::cancelPending() {
    if (saveTask_) {
        saveTask_->cancel();
    }
    if (appendTask_) {
        appendTask_->cancel();
    }
    pending_.reset();
    live_.request_stop();
    // A stopped source cannot be reused; without a fresh one, saves started later would be dropped
    // too.
    live_ = std::stop_source();
}

void NoteDraftEditor::flush() {
    if (saveTask_) {
        saveTask_->cancel();
    }
    if (!pending_) {
        return;
    }
    NotesViewModel::Draft now = draft(*pending_);
    pending_.reset();
    startSave(save(shared_from_this(), std::move(now)));
}

} // namespace orlune
