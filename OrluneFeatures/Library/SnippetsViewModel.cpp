/*
 * Filters the snippet list for display and carries out changes to it through a chain of queued
 * steps. A public write checks its input at the call, then queues a static step that holds a
 * shared pointer to the model, so the model outlives the wait. The step tests again whatever may
 * have changed by its turn, writes to the store through `perform`, and reloads the list. Steps
 * with an answer put it into a shared slot, which the caller's task hands out once the step has
 * ended. The steps rely on running one after another, because each duplicate test reads the list
 * left by the step before.
 */
#include "OrluneFeatures/Library/SnippetsViewModel.hpp"

#include "Core/Text/Graphemes.hpp"
#include "Core/Text/Trimming.hpp"
#include "OrluneFeatures/Library/LibraryText.hpp"
#include "OrluneFeatures/Library/RecordLookup.hpp"
#include "OrluneFeatures/Library/ScopeFilter.hpp"

#include <algorithm>
#include <set>
#include <utility>

namespace orlune {

namespace {

constexpr std::string_view kUpsertLabel = "upsert snippet";
constexpr std::string_view kReplaceLabel = "replace snippet";
constexpr std::string_view kDeleteLabel = "delete snippet";
constexpr std::string_view kUndoLabel = "undo delete snippet";

// Saves the expansion and scope onto the stored snippet; one deleted meanwhile stays deleted.
Task<void> resaveSnippet(std::shared_ptr<DictationStore> store, Uuid id, std::string expansion,
                         Scope scope, std::shared_ptr<std::optional<Snippet>> saved) {
    // Reads the store at the step's turn rather than trusting the caller's copy, so fields other
    // than the two written here keep their stored values.
    const std::vector<Snippet> stored = co_await store->allSnippets();
    std::optional<Snippet> current = findRecord(stored, id);
    if (!current) {
        co_return;
    }
    current->expansion = std::move(expansion);
    current->scope = scope;
    // If the save throws, the assignment below is skipped and `saved` stays empty.
    co_await store->upsertSnippet(*current);
    *saved = std::move(current);
}

} // namespace

// `core_` is given `observation_`, so the registrar has to be declared, and thereby constructed,
// before it.
SnippetsViewModel::SnippetsViewModel(std::shared_ptr<DictationStore> store, Executor& main,
                                     std::shared_ptr<const DateProviding> clock)
    : store_(std::move(store))
    , clock_(std::move(clock))
    , core_(observation_, {Property::snippets, "Snippets", "allSnippets"}, main) {}

void SnippetsViewModel::setAudience(OrluneAudience audience) {
    // Setting the value already held returns early, so observers are not notified for nothing.
    if (audience == audience_) {
        return;
    }
    audience_ = audience;
    observation_.notify(Property::audience);
}

void SnippetsViewModel::setSearchText(std::string text) {
    if (text == searchText_) {
        return;
    }
    searchText_ = std::move(text);
    observation_.notify(Property::searchText);
}

bool SnippetsViewModel::isValidShortcut(std::string_view shortcut) {
    // The slash counts as one character: a normalised "/" gives 1 and is refused, "/s" gives 2 and
    // passes. Counting graphemes rather than bytes keeps an accented letter or an emoji at one.
    return text::graphemeCount(Snippet::normalizeShortcut(shortcut)) >= 2;
}

std::vector<Snippet> SnippetsViewModel::visibleSnippets() const {
    // This is a copy of the list, which is why the loop below may move snippets out of it without
    // harming the model.
    std::vector<Snippet> scoped =
        ScopeFilter::apply(snippets(), audience_, [](const Snippet& s) { return s.scope; });
    const std::string query = LibraryText::query(searchText_);
    if (query.empty()) {
        return scoped;
    }
    std::vector<Snippet> kept;
    for (Snippet& snippet : scoped) {
        if (LibraryText::matches(snippet.shortcut(), query) ||
            LibraryText::matches(snippet.expansion, query)) {
            kept.push_back(std::move(snippet));
        }
    }
    return kept;
}

bool SnippetsViewModel::isDuplicateShortcut(std::string_view shortcut,
                                            std::optional<Uuid> excluding) const {
    const std::string needle = Snippet::normalizeShortcut(shortcut);
    return std::any_of(snippets().begin(), snippets().end(), [&](const Snippet& snippet) {
        // With no `excluding` given, the comparison holds for every id, so the whole list is
        // tested.
        return snippet.id() != excluding &&
               Snippet::normalizeShortcut(snippet.shortcut()) == needle;
    });
}

Task<void> SnippetsViewModel::enqueue(Task<void> operation) {
    return queued(core_.enqueue(shared_from_this(), std::move(operation)));
}

Task<void> SnippetsViewModel::load() {
    return loadStep(shared_from_this());
}

Task<void> SnippetsViewModel::loadStep(std::shared_ptr<SnippetsViewModel> self) {
    Task<std::vector<Snippet>> fetch = self->store_->allSnippets();
    co_await self->core_.load(std::move(fetch));
}

Task<void> SnippetsViewModel::refresh() {
    // Queued, so the fetch waits for the writes called before it; `load` on its own does not wait
    // for them.
    return enqueue(load());
}

// Saves, deletes and undos all leave the same failure sentence; only the label tells them apart.
// The yielded flag is what the steps use to decide on results and undo records.
Task<bool> SnippetsViewModel::perform(std::string_view label, Task<void> operation) {
    return core_.perform(std::string(label), std::string(saveFailureMessage), std::move(operation));
}

Task<std::optional<Snippet>> SnippetsViewModel::add(std::string shortcut, std::string expansion,
                                                    Scope scope) {
    std::string trimmed = text::trimmed(expansion);
    if (!isValidShortcut(shortcut) || trimmed.empty()) {
        return ready(std::optional<Snippet>());
    }
    // The id and the date are fixed at the call, not at the step's turn, so waiting in the queue
    // does not shift createdAt.
    Snippet snippet(Uuid::random(), shortcut, std::move(trimmed), scope, clock_->now());
    const std::shared_ptr<SnippetsViewModel> self = shared_from_this();
    auto result = std::make_shared<std::optional<Snippet>>();
    Handle<void> step = core_.enqueue(self, addStep(self, std::move(snippet), result));
    return queuedResult(std::move(step), std::move(result));
}

Task<void> SnippetsViewModel::addStep(std::shared_ptr<SnippetsViewModel> self, Snippet snippet,
                                      std::shared_ptr<std::optional<Snippet>> result) {
    // Tested here because an earlier step may have added the shortcut: of two adds of "/sig"
    // called back to back, the second finds the first one's snippet in the reloaded list and stops
    // before any write.
    if (self->isDuplicateShortcut(snippet.shortcut())) {
        self->core_.setLastErrorMessage(std::string(duplicateShortcutMessage));
        co_return;
    }
    Task<bool> write = self->perform(kUpsertLabel, self->store_->upsertSnippet(snippet));
    const bool ok = co_await std::move(write);
    // Calls `load` directly, since a `refresh` would queue behind this very step while the step
    // waits for it. The reload runs after a failed write as well.
    co_await self->load();
    if (ok) {
        *result = std::move(snippet);
    }
}

Task<std::optional<Snippet>> SnippetsViewModel::update(const Snippet& snippet, std::string shortcut,
                                                       std::string expansion, Scope scope) {
    std::string trimmed = text::trimmed(expansion);
    if (!isValidShortcut(shortcut) || trimmed.empty()) {
        return ready(std::optional<Snippet>());
    }
    const std::shared_ptr<SnippetsViewModel> self = shared_from_this();
    auto result = std::make_shared<std::optional<Snippet>>();
    const std::string normalized = Snippet::normalizeShortcut(shortcut);
    Handle<void> step;
    // Compares normalised forms, so retyping "/sig" as "/Sig" is an edit in place that keeps the
    // id. Only a really different shortcut takes the replacement path.
    if (normalized == snippet.shortcut()) {
        step = core_.enqueue(self, editStep(self, snippet.id(), std::move(trimmed), scope, result));
    } else {
        Snippet replacement(Uuid::random(), normalized, std::move(trimmed), scope,
                            snippet.createdAt);
        step = core_.enqueue(self, replaceStep(self, snippet.id(), std::move(replacement), result));
    }
    return queuedResult(std::move(step), std::move(result));
}

Task<void> SnippetsViewModel::editStep(std::shared_ptr<SnippetsViewModel> self, Uuid id,
                                       std::string expansion, Scope scope,
                                       std::shared_ptr<std::optional<Snippet>> result) {
    auto saved = std::make_shared<std::optional<Snippet>>();
    Task<bool> write = self->perform(
        kUpsertLabel, resaveSnippet(self->store_, id, std::move(expansion), scope, saved));
    const bool ok = co_await std::move(write);
    co_await self->load();
    // `ok` may be true while `saved` is empty: a snippet deleted meanwhile ends the write without
    // a failure, and the caller then gets none.
    if (ok) {
        *result = std::move(*saved);
    }
}

Task<void> SnippetsViewModel::replaceStep(std::shared_ptr<SnippetsViewModel> self, Uuid replaced,
                                          Snippet replacement,
                                          std::shared_ptr<std::optional<Snippet>> result) {
    // The snippet about to be replaced is left out of the test; any other holder of the shortcut
    // refuses the change before the store is touched.
    if (self->isDuplicateShortcut(replacement.shortcut(), replaced)) {
        self->core_.setLastErrorMessage(std::string(duplicateShortcutMessage));
        co_return;
    }
    // Kept apart from the flag `perform` yields. When the new snippet is stored but removing the
    // old one fails, the write counts as failed and leaves its message, yet `saved` is true and
    // the caller still gets the replacement that now exists.
    auto saved = std::make_shared<bool>(false);
    Task<bool> write =
        self->perform(kReplaceLabel, replaceStored(self->store_, replaced, replacement, saved));
    co_await std::move(write);
    co_await self->load();
    if (*saved) {
        *result = std::move(replacement);
    }
}

Task<void> SnippetsViewModel::replaceStored(std::shared_ptr<DictationStore> store, Uuid replaced,
                                            Snippet replacement, std::shared_ptr<bool> saved) {
    const std::vector<Snippet> stored = co_await store->allSnippets();
    if (!findRecord(stored, replaced)) {
        // Deleted meanwhile: an edit does not bring it back.
        co_return;
    }
    // The new snippet first: when the old one's removal fails, both are kept and nothing is
    // lost.
    co_await store->upsertSnippet(replacement);
    *saved = true;
    co_await store->deleteSnippet(replaced);
}

Task<void> SnippetsViewModel::delete_(const Snippet& snippet) {
    const std::shared_ptr<SnippetsViewModel> self = shared_from_this();
    return queued(core_.enqueue(self, deleteStep(self, snippet)));
}

Task<void> SnippetsViewModel::deleteStep(std::shared_ptr<SnippetsViewModel> self, Snippet snippet) {
    Task<bool> write = self->perform(kDeleteLabel, self->store_->deleteSnippet(snippet.id()));
    const bool ok = co_await std::move(write);
    if (ok) {
        // The undo record is the copy passed to `delete_`, so an undo writes back the fields as
        // the caller had them.
        self->core_.recordDeletion(std::move(snippet));
    }
    // Reloads even when the delete failed, so the list follows the store and not the attempt.
    co_await self->load();
}

Task<void> SnippetsViewModel::undoDelete() {
    const std::shared_ptr<SnippetsViewModel> self = shared_from_this();
    return queued(core_.enqueue(self, undoStep(self)));
}

Task<void> SnippetsViewModel::undoStep(std::shared_ptr<SnippetsViewModel> self) {
    // The record is taken out before the save starts, so a second undo queued behind a successful
    // one finds nothing and ends without a write.
    std::optional<std::pair<Snippet, DeletionKey>> taken = self->core_.takeLastDeleted();
    if (!taken) {
        co_return;
    }
    Task<bool> write = self->perform(kUndoLabel, self->store_->upsertSnippet(taken->first));
    const bool ok = co_await std::move(write);
    if (!ok) {
        // Put back under its original key, so a later `clearLastDeleted` with that key still
        // refers to this deletion.
        self->core_.restoreLastDeleted(std::move(taken->first), taken->second);
    }
    co_await self->load();
}

void SnippetsViewModel::clearLastDeleted(DeletionKey key) {
    // Takes effect at once instead of queueing; the key ties the call to one particular deletion.
    core_.clearLastDeleted(key);
}

Task<std::vector<Snippet>> SnippetsViewModel::addSnippets(std::vector<Snippet> snippets) {
    const std::shared_ptr<SnippetsViewModel> self = shared_from_this();
    auto result = std::make_shared<std::vector<Snippet>>();
    Handle<void> step = core_.enqueue(self, addSnippetsStep(self, std::move(snippets), result));
    return queuedResult(std::move(step), std::move(result));
}

Task<void> SnippetsViewModel::addSnippetsStep(std::shared_ptr<SnippetsViewModel> self,
                                              std::vector<Snippet> batch,
                                              std::shared_ptr<std::vector<Snippet>> result) {
    // The list is not reloaded until the batch ends, so this set stands in for it and grows with
    // each accepted entry. With "/addr" in the list, a batch of "/sig", "/Sig", "/addr" saves only
    // the first.
    std::set<std::string> present;
    for (const Snippet& snippet : self->snippets()) {
        present.insert(Snippet::normalizeShortcut(snippet.shortcut()));
    }
    for (const Snippet& entry : batch) {
        std::string expansion = text::trimmed(entry.expansion);
        if (!isValidShortcut(entry.shortcut()) || expansion.empty()) {
            continue;
        }
        // Normalised like a single add, so "/Sig" and "/sig" are one shortcut.
        Snippet snippet(entry.id(), entry.shortcut(), std::move(expansion), entry.scope,
                        entry.createdAt);
        // The insert tests and claims the shortcut in one go. The claim comes before the save, so
        // a later entry with the same shortcut is skipped even if this save fails.
        if (!present.insert(snippet.shortcut()).second) {
            continue;
        }
        Task<bool> write = self->perform(kUpsertLabel, self->store_->upsertSnippet(snippet));
        const bool ok = co_await std::move(write);
        // A failed entry is left out of the result, and the loop goes on with the next one.
        if (ok) {
            result->push_back(std::move(snippet));
        }
    }
    co_await self->load();
}

} // namespace orlune
