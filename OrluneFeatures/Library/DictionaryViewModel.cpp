/*
 * Keeps the user's custom words in step with the store and derives the vocabulary and the filtered
 * list from them. The public writes clean their input, then put a step on the chain of core_, so
 * that steps run one after another. A step writes through perform, which reports success as a
 * bool, and then reloads the list from the store. Assigning a list rebuilds the vocabulary, so the
 * steps do not have to do it.
 */
#include "OrluneFeatures/Library/DictionaryViewModel.hpp"

#include "Core/Text/Normalization.hpp"
#include "Core/Text/Trimming.hpp"
#include "OrluneFeatures/Library/LibraryText.hpp"
#include "OrluneFeatures/Library/RecordLookup.hpp"
#include "OrluneFeatures/Library/ScopeFilter.hpp"

#include <algorithm>
#include <set>
#include <utility>

namespace orlune {

namespace {

constexpr std::string_view kUpsertLabel = "upsert word";
constexpr std::string_view kDeleteLabel = "delete word";
constexpr std::string_view kUndoLabel = "undo delete word";

// Absent stays absent; otherwise trimmed, and absent when nothing is left.
std::optional<std::string> cleanedSoundsLike(const std::optional<std::string>& soundsLike) {
    if (!soundsLike) {
        return std::nullopt;
    }
    std::string trimmed = text::trimmed(*soundsLike);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    return trimmed;
}

// Gives the trimmed terms without blanks or repeats, in the order of their normalized form. Of
// several terms with the same key the first in that order is kept: for " Rhea" and "Rhea" the
// space sorts first, its trimmed form "Rhea" is taken, and the second is skipped. The sorted
// entries point into `words`, which must not change while this runs.
std::vector<std::string> vocabularyOf(const std::vector<CustomWord>& words) {
    std::vector<std::pair<std::string, const CustomWord*>> sorted;
    sorted.reserve(words.size());
    for (const CustomWord& word : words) {
        sorted.emplace_back(text::nfc(word.term), &word);
    }
    // UTF-8 byte order is Unicode scalar order (so U+FF21 sorts before U+1D400, unlike UTF-16
    // code unit order); stable, so equal terms keep the store's order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> terms;
    std::set<std::string> seen;
    for (const auto& entry : sorted) {
        std::string term = text::trimmed(entry.second->term);
        if (term.empty() || !seen.insert(LibraryText::key(term)).second) {
            continue;
        }
        terms.push_back(std::move(term));
    }
    return terms;
}

} // namespace

DictionaryViewModel::DictionaryViewModel(std::shared_ptr<DictationStore> store, Executor& main,
                                         std::shared_ptr<const DateProviding> clock)
    : store_(std::move(store))
    , clock_(std::move(clock))
    , core_(observation_, {Property::words, "Dictionary", "allWords"}, main) {
    // Ties vocabulary_ to the list: code that assigns a list through core_ need not remember to
    // rebuild it.
    core_.setOnListAssigned([this] { wordsChanged(); });
}

void DictionaryViewModel::wordsChanged() {
    vocabulary_ = vocabularyOf(core_.list());
}

void DictionaryViewModel::setAudience(OrluneAudience audience) {
    // Observers are notified only of a real change; setting the same value again is silent.
    if (audience == audience_) {
        return;
    }
    audience_ = audience;
    observation_.notify(Property::audience);
}

void DictionaryViewModel::setSearchText(std::string text) {
    if (text == searchText_) {
        return;
    }
    searchText_ = std::move(text);
    observation_.notify(Property::searchText);
}

// The audience filter comes first and the search only narrows what it left. A query that comes out
// empty keeps every word in scope. A word matches by its term or by its sounds-like text.
std::vector<CustomWord> DictionaryViewModel::visibleWords() const {
    std::vector<CustomWord> scoped =
        ScopeFilter::apply(words(), audience_, [](const CustomWord& w) { return w.scope; });
    const std::string query = LibraryText::query(searchText_);
    if (query.empty()) {
        return scoped;
    }
    std::vector<CustomWord> kept;
    for (CustomWord& word : scoped) {
        if (LibraryText::matches(word.term, query) ||
            (word.soundsLike && LibraryText::matches(*word.soundsLike, query))) {
            // Moving is fine here, because `scoped` is a local copy and not the model's own list.
            kept.push_back(std::move(word));
        }
    }
    return kept;
}

bool DictionaryViewModel::isDuplicateTerm(std::string_view term,
                                          std::optional<Uuid> excluding) const {
    const std::string key = LibraryText::key(term);
    // A term without a key is never a duplicate; the callers turn blank terms away on their own.
    if (key.empty()) {
        return false;
    }
    return std::any_of(words().begin(), words().end(), [&](const CustomWord& word) {
        // With no ID to exclude, the first test holds for every word. With one, a word can keep
        // its own term while its other fields are edited.
        return word.id != excluding && LibraryText::folded(word.term) == key;
    });
}

// Passes a shared pointer to this model along with the operation, so the model must be owned by a
// shared_ptr.
Task<void> DictionaryViewModel::enqueue(Task<void> operation) {
    return queued(core_.enqueue(shared_from_this(), std::move(operation)));
}

Task<void> DictionaryViewModel::load() {
    return loadStep(shared_from_this());
}

// Does not queue itself. The write steps await it directly because they already hold their turn;
// if they awaited refresh instead, they would wait for a turn behind their own.
Task<void> DictionaryViewModel::loadStep(std::shared_ptr<DictionaryViewModel> self) {
    Task<std::vector<CustomWord>> fetch = self->store_->allWords();
    co_await self->core_.load(std::move(fetch));
}

Task<void> DictionaryViewModel::refresh() {
    return enqueue(load());
}

Task<bool> DictionaryViewModel::perform(std::string_view label, Task<void> operation) {
    return core_.perform(std::string(label), std::string(saveFailureMessage), std::move(operation));
}

Task<std::optional<CustomWord>>
DictionaryViewModel::add(std::string term, std::optional<std::string> soundsLike, Scope scope) {
    std::string trimmed = text::trimmed(term);
    if (trimmed.empty()) {
        // A blank term yields an empty result at once, without taking a turn or setting an error
        // message.
        return ready(std::optional<CustomWord>());
    }
    // The ID and the time are fixed when the add is asked for, not when its turn comes.
    CustomWord word{Uuid::random(), std::move(trimmed), cleanedSoundsLike(soundsLike), scope,
                    clock_->now()};
    const std::shared_ptr<DictionaryViewModel> self = shared_from_this();
    // The step fills this shared box and queuedResult reads it once the step is over. It stays
    // empty when the term was a duplicate or the write failed.
    auto result = std::make_shared<std::optional<CustomWord>>();
    Handle<void> step = core_.enqueue(self, addStep(self, std::move(word), result));
    return queuedResult(std::move(step), std::move(result));
}

Task<void> DictionaryViewModel::addStep(std::shared_ptr<DictionaryViewModel> self, CustomWord word,
                                        std::shared_ptr<std::optional<CustomWord>> result) {
    // Tested at the add's turn, after every earlier write has reloaded the list.
    if (self->isDuplicateTerm(word.term)) {
        self->core_.setLastErrorMessage(std::string(duplicateTermMessage));
        co_return;
    }
    Task<bool> write = self->perform(kUpsertLabel, self->store_->upsertWord(word));
    const bool ok = co_await std::move(write);
    // Reloads after a failed write too, so the list shows what the store really holds.
    co_await self->load();
    if (ok) {
        *result = std::move(word);
    }
}

Task<void> DictionaryViewModel::update(const CustomWord& word, std::string term,
                                       std::optional<std::string> soundsLike, Scope scope) {
    std::string trimmed = text::trimmed(term);
    if (trimmed.empty()) {
        return completed();
    }
    // Starts from the caller's word to keep its ID, by which the step later finds the stored
    // record.
    CustomWord edit = word;
    edit.term = std::move(trimmed);
    edit.soundsLike = cleanedSoundsLike(soundsLike);
    edit.scope = scope;
    const std::shared_ptr<DictionaryViewModel> self = shared_from_this();
    return queued(core_.enqueue(self, updateStep(self, std::move(edit))));
}

Task<void> DictionaryViewModel::updateStep(std::shared_ptr<DictionaryViewModel> self,
                                           CustomWord edit) {
    // Tested at the edit's turn, against the list as earlier steps left it, and with the word's
    // own ID excluded so that it does not collide with itself.
    if (self->isDuplicateTerm(edit.term, edit.id)) {
        self->core_.setLastErrorMessage(std::string(duplicateTermMessage));
        co_return;
    }
    Task<bool> write = self->perform(kUpsertLabel, resave(self->store_, std::move(edit)));
    co_await std::move(write);
    co_await self->load();
}

// Applies the edit to the record as it is stored now, not to the caller's copy. Only the term, the
// sounds-like text and the scope are overwritten, so other fields keep their stored values even if
// the caller's word was out of date.
Task<void> DictionaryViewModel::resave(std::shared_ptr<DictationStore> store, CustomWord edit) {
    const std::vector<CustomWord> stored = co_await store->allWords();
    std::optional<CustomWord> current = findRecord(stored, edit.id);
    if (!current) {
        // Deleted meanwhile: an edit does not bring it back.
        co_return;
    }
    current->term = std::move(edit.term);
    current->soundsLike = std::move(edit.soundsLike);
    current->scope = edit.scope;
    co_await store->upsertWord(*current);
}

Task<void> DictionaryViewModel::delete_(const CustomWord& word) {
    const std::shared_ptr<DictionaryViewModel> self = shared_from_this();
    return queued(core_.enqueue(self, deleteStep(self, word)));
}

Task<void> DictionaryViewModel::deleteStep(std::shared_ptr<DictionaryViewModel> self,
                                           CustomWord word) {
    Task<bool> write = self->perform(kDeleteLabel, self->store_->deleteWord(word.id));
    const bool ok = co_await std::move(write);
    // Only a delete that succeeded can be undone. After a failed one the word is still in the
    // store and there is nothing to bring back.
    if (ok) {
        self->core_.recordDeletion(std::move(word));
    }
    co_await self->load();
}

Task<void> DictionaryViewModel::undoDelete() {
    const std::shared_ptr<DictionaryViewModel> self = shared_from_this();
    return queued(core_.enqueue(self, undoStep(self)));
}

Task<void> DictionaryViewModel::undoStep(std::shared_ptr<DictionaryViewModel> self) {
    // Taking the record removes it before the write is awaited, so a second undo cannot use the
    // same one.
    std::optional<std::pair<CustomWord, DeletionKey>> taken = self->core_.takeLastDeleted();
    if (!taken) {
        co_return;
    }
    Task<bool> write = self->perform(kUndoLabel, self->store_->upsertWord(taken->first));
    const bool ok = co_await std::move(write);
    if (!ok) {
        // Put back under its old key, so the undo can be tried again and a clearLastDeleted call
        // holding that key still finds it.
        self->core_.restoreLastDeleted(std::move(taken->first), taken->second);
    }
    co_await self->load();
}

void DictionaryViewModel::clearLastDeleted(DeletionKey key) {
    core_.clearLastDeleted(key);
}

Task<std::vector<CustomWord>> DictionaryViewModel::addWords(std::vector<CustomWord> words) {
    const std::shared_ptr<DictionaryViewModel> self = shared_from_this();
    auto result = std::make_shared<std::vector<CustomWord>>();
    Handle<void> step = core_.enqueue(self, addWordsStep(self, std::move(words), result));
    return queuedResult(std::move(step), std::move(result));
}

// Adds a batch in a single turn, so no other queued write comes between its words. Blank and
// duplicate terms are skipped without an error message, unlike in addStep, and the result holds
// only the words that were stored, in batch order.
Task<void> DictionaryViewModel::addWordsStep(std::shared_ptr<DictionaryViewModel> self,
                                             std::vector<CustomWord> batch,
                                             std::shared_ptr<std::vector<CustomWord>> result) {
    std::set<std::string> present;
    for (const CustomWord& word : self->words()) {
        present.insert(LibraryText::folded(word.term));
    }
    for (CustomWord& word : batch) {
        std::string term = text::trimmed(word.term);
        // The insert both tests the term and reserves it, so repeats inside the batch are caught
        // as well. With an empty list, "Kestrel" followed by "Kestrel " stores the first; the
        // second trims to the same term and is skipped.
        if (term.empty() || !present.insert(LibraryText::folded(term)).second) {
            continue;
        }
        word.term = std::move(term);
        word.soundsLike = cleanedSoundsLike(word.soundsLike);
        Task<bool> write = self->perform(kUpsertLabel, self->store_->upsertWord(word));
        const bool ok = co_await std::move(write);
        if (ok) {
            result->push_back(std::move(word));
        }
    }
    // One reload serves the whole batch. Until then the list lacks the new words, which is why the
    // loop relies on `present` and not on isDuplicateTerm.
    co_await self->load();
}

} // namespace orlune
