#pragma once

#include "Core/Async/Executor.hpp"
#include "Core/Async/ObservationRegistrar.hpp"
#include "Core/Async/Task.hpp"
#include "Core/Clock/SystemDateProvider.hpp"
#include "Core/Records/CustomWord.hpp"
#include "Core/Records/OrluneAudience.hpp"
#include "Core/Services/DateProviding.hpp"
#include "Core/Services/DictationStore.hpp"
#include "OrluneFeatures/Library/ListModelCore.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlune {

// The user's dictionary: the custom words as the store returns them, the pane's audience and
// search filters, add, edit, delete and one undo under the duplicate rule, and the vocabulary
// terms that transcription and reshapes read.
//
// Writes go through the model's chain and end with a reload; the duplicate test of a write runs
// at its turn, so two quick adds of one term give one word. A failed write is logged (category
// "Dictionary") and leaves "Couldn’t save word" in lastErrorMessage. Main thread only; make it
// with std::make_shared.
class DictionaryViewModel : public std::enable_shared_from_this<DictionaryViewModel> {
public:
    enum class Property { words, audience, searchText, lastErrorMessage, lastDeleted, pendingWork };

    static constexpr std::string_view saveFailureMessage = "Couldn\u2019t save word";
    static constexpr std::string_view duplicateTermMessage =
        "That word is already in your Dictionary";

    // `clock` dates new words.
    explicit DictionaryViewModel(
        std::shared_ptr<DictationStore> store, Executor& main = Executor::main(),
        std::shared_ptr<const DateProviding> clock = std::make_shared<SystemDateProvider>());
    DictionaryViewModel(const DictionaryViewModel&) = delete;
    DictionaryViewModel& operator=(const DictionaryViewModel&) = delete;

    Subscription observe(Property property, std::function<void()> observer) const {
        return observation_.observe(property, std::move(observer));
    }

    const std::vector<CustomWord>& words() const { return core_.list(); }
    // The terms of the words, trimmed, blank ones and repeats (ignoring case) left out, in
    // ascending order of their NFC forms' Unicode scalar values (the first spelling of a term in
    // that order wins). Recomputed on every reload, announced to nobody.
    const std::vector<std::string>& cachedVocabularyTerms() const { return vocabulary_; }
    OrluneAudience audience() const { return audience_; }
    void setAudience(OrluneAudience audience);
    const std::string& searchText() const { return searchText_; }
    void setSearchText(std::string text);
    const std::optional<std::string>& lastErrorMessage() const { return core_.lastErrorMessage(); }
    const std::optional<CustomWord>& lastDeleted() const { return core_.lastDeleted(); }
    std::optional<DeletionKey> lastDeletedKey() const { return core_.lastDeletedKey(); }
    const std::optional<Handle<void>>& pendingWork() const { return core_.pendingWork(); }

    // The words of the audience whose term or sounds-like form contains the search text
    // (ignoring case), in the store's order.
    std::vector<CustomWord> visibleWords() const;
    // Whether a word other than `excluding` has the term, ignoring case and surrounding blanks;
    // false for a blank term. Reads the list as it is now.
    bool isDuplicateTerm(std::string_view term, std::optional<Uuid> excluding = std::nullopt) const;

    Task<void> enqueue(Task<void> operation);
    Task<void> load();
    Task<void> refresh();

    // Adds the trimmed term (a blank sounds-like form counts as none). None for a blank term,
    // a duplicate ("That word is already in your Dictionary") or a failed save.
    Task<std::optional<CustomWord>> add(std::string term, std::optional<std::string> soundsLike,
                                        Scope scope);
    // Saves the edit onto the stored word; a blank term does nothing, a duplicate is refused,
    // a word deleted meanwhile stays deleted.
    Task<void> update(const CustomWord& word, std::string term,
                      std::optional<std::string> soundsLike, Scope scope);
    // Deletes the word; only a delete that succeeded is kept for undo.
    Task<void> delete_(const CustomWord& word);
    // Saves the undo record back; a failed save keeps the record.
    Task<void> undoDelete();
    void clearLastDeleted(DeletionKey key);
    // Saves a batch in one queued operation, skipping blank terms and terms already present
    // (also earlier in the batch); yields the words that were saved.
    Task<std::vector<CustomWord>> addWords(std::vector<CustomWord> words);

private:
    using Core = ListModelCore<CustomWord, CustomWord, Property>;

    void wordsChanged();
    Task<bool> perform(std::string_view label, Task<void> operation);
    static Task<void> loadStep(std::shared_ptr<DictionaryViewModel> self);
    static Task<void> addStep(std::shared_ptr<DictionaryViewModel> self, CustomWord word,
                              std::shared_ptr<std::optional<CustomWord>> result);
    static Task<void> updateStep(std::shared_ptr<DictionaryViewModel> self, CustomWord edit);
    static Task<void> resave(std::shared_ptr<DictationStore> store, CustomWord edit);
    static Task<void> deleteStep(std::shared_ptr<DictionaryViewModel> self, CustomWord word);
    static Task<void> undoStep(std::shared_ptr<DictionaryViewModel> self);
    static Task<void> addWordsStep(std::shared_ptr<DictionaryViewModel> self,
                                   std::vector<CustomWord> batch,
                                   std::shared_ptr<std::vector<CustomWord>> result);

    ObservationRegistrar<Property> observation_;
    std::shared_ptr<DictationStore> store_;
    std::shared_ptr<const DateProviding> clock_;
    std::vector<std::string> vocabulary_;
    OrluneAudience audience_ = OrluneAudience::all;
    std::string searchText_;
    Core core_;
};

} // namespace orlune
