#pragma once

#include "Core/Async/Executor.hpp"
#include "Core/Async/ObservationRegistrar.hpp"
#include "Core/Async/Task.hpp"
#include "Core/Clock/SystemDateProvider.hpp"
#include "Core/Records/OrluneAudience.hpp"
#include "Core/Records/Snippet.hpp"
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

// The user's snippets: the list as the store returns it, the pane's audience and search
// filters, add, edit (a changed shortcut replaces the snippet under a new id), delete and one
// undo under the shortcut rules. Shortcuts are stored normalised ("/sig"), also those added in
// a batch.
//
// Writes go through the model's chain and end with a reload; the duplicate test of a write runs
// at its turn. A failed write is logged (category "Snippets") and leaves "Couldn’t save
// snippet" in lastErrorMessage. Main thread only; make it with std::make_shared.
class SnippetsViewModel : public std::enable_shared_from_this<SnippetsViewModel> {
public:
    enum class Property {
        snippets,
        audience,
        searchText,
        lastErrorMessage,
        lastDeleted,
        pendingWork
    };

    static constexpr std::string_view saveFailureMessage = "Couldn\u2019t save snippet";
    static constexpr std::string_view duplicateShortcutMessage =
        "That shortcut is already used by another snippet";

    // `clock` dates new snippets.
    explicit SnippetsViewModel(
        std::shared_ptr<DictationStore> store, Executor& main = Executor::main(),
        std::shared_ptr<const DateProviding> clock = std::make_shared<SystemDateProvider>());
    SnippetsViewModel(const SnippetsViewModel&) = delete;
    SnippetsViewModel& operator=(const SnippetsViewModel&) = delete;

    Subscription observe(Property property, std::function<void()> observer) const {
        return observation_.observe(property, std::move(observer));
    }

    const std::vector<Snippet>& snippets() const { return core_.list(); }
    OrluneAudience audience() const { return audience_; }
    void setAudience(OrluneAudience audience);
    const std::string& searchText() const { return searchText_; }
    void setSearchText(std::string text);
    const std::optional<std::string>& lastErrorMessage() const { return core_.lastErrorMessage(); }
    const std::optional<Snippet>& lastDeleted() const { return core_.lastDeleted(); }
    std::optional<DeletionKey> lastDeletedKey() const { return core_.lastDeletedKey(); }
    const std::optional<Handle<void>>& pendingWork() const { return core_.pendingWork(); }

    // Whether the normalised shortcut has at least one character after its slash.
    static bool isValidShortcut(std::string_view shortcut);

    // The snippets of the audience whose shortcut or expansion contains the search text
    // (ignoring case), in the store's order.
    std::vector<Snippet> visibleSnippets() const;
    // Whether a snippet other than `excluding` has the normalised shortcut. Reads the list as
    // it is now.
    bool isDuplicateShortcut(std::string_view shortcut,
                             std::optional<Uuid> excluding = std::nullopt) const;

    Task<void> enqueue(Task<void> operation);
    Task<void> load();
    Task<void> refresh();

    // Adds a snippet. None for an invalid shortcut or a blank expansion (no message), a
    // duplicate ("That shortcut is already used by another snippet") or a failed save.
    Task<std::optional<Snippet>> add(std::string shortcut, std::string expansion, Scope scope);
    // With the same normalised shortcut, saves the new expansion and scope onto the stored
    // snippet; with a new one, saves a replacement under a new id (keeping createdAt) and then
    // deletes the edited snippet. Yields the snippet as saved; none when refused, when the
    // snippet was deleted meanwhile or when the save failed.
    Task<std::optional<Snippet>> update(const Snippet& snippet, std::string shortcut,
                                        std::string expansion, Scope scope);
    // Deletes the snippet; only a delete that succeeded is kept for undo.
    Task<void> delete_(const Snippet& snippet);
    // Saves the undo record back; a failed save keeps the record.
    Task<void> undoDelete();
    void clearLastDeleted(DeletionKey key);
    // Saves a batch in one queued operation, normalising each shortcut, skipping invalid ones,
    // blank expansions and shortcuts already present (also earlier in the batch); yields what
    // was saved.
    Task<std::vector<Snippet>> addSnippets(std::vector<Snippet> snippets);

private:
    using Core = ListModelCore<Snippet, Snippet, Property>;

    Task<bool> perform(std::string_view label, Task<void> operation);
    static Task<void> loadStep(std::shared_ptr<SnippetsViewModel> self);
    static Task<void> addStep(std::shared_ptr<SnippetsViewModel> self, Snippet snippet,
                              std::shared_ptr<std::optional<Snippet>> result);
    static Task<void> editStep(std::shared_ptr<SnippetsViewModel> self, Uuid id,
                               std::string expansion, Scope scope,
                               std::shared_ptr<std::optional<Snippet>> result);
    static Task<void> replaceStep(std::shared_ptr<SnippetsViewModel> self, Uuid replaced,
                                  Snippet replacement,
                                  std::shared_ptr<std::optional<Snippet>> result);
    static Task<void> replaceStored(std::shared_ptr<DictationStore> store, Uuid replaced,
                                    Snippet replacement, std::shared_ptr<bool> saved);
    static Task<void> deleteStep(std::shared_ptr<SnippetsViewModel> self, Snippet snippet);
    static Task<void> undoStep(std::shared_ptr<SnippetsViewModel> self);
    static Task<void> addSnippetsStep(std::shared_ptr<SnippetsViewModel> self,
                                      std::vector<Snippet> batch,
                                      std::shared_ptr<std::vector<Snippet>> result);

    ObservationRegistrar<Property> observation_;
    std::shared_ptr<DictationStore> store_;
    std::shared_ptr<const DateProviding> clock_;
    OrluneAudience audience_ = OrluneAudience::all;
    std::string searchText_;
    Core core_;
};

} // namespace orlune
