#pragma once

#include "Core/Base/Uuid.hpp"
#include "Core/Records/CustomWord.hpp"
#include "Core/Records/Dictation.hpp"
#include "Core/Records/Folder.hpp"
#include "Core/Records/Note.hpp"
#include "Core/Records/Snippet.hpp"

#include <optional>
#include <variant>
#include <vector>

namespace orlune {

// The changes of store operations whose save failed. They stay pending: every read of the
// store sees them, and the next save that succeeds, whichever operation makes it, writes them
// with its own change, in the order they were made. Nothing is rolled back, so a full disk or
// a locked file never costs a change the application already made. A plain value; the store
// keeps it on its strand.
class PendingStoreChanges {
public:
    using Record = std::variant<Dictation, Snippet, CustomWord, Note, Folder>;

    // One record's change: its new value, or its deletion (a folder's deletion also unfiles
    // every dictation and note filed in it).
    struct Change {
        enum class Kind { dictation, snippet, word, note, folder };
        Kind kind;
        Uuid id;
        std::optional<Record> record;

        static Change saved(Record record);
        static Change deleted(Kind kind, Uuid id);
        bool deletesFolder() const { return kind == Kind::folder && !record; }
    };

    bool empty() const { return changes_.empty(); }
    std::size_t size() const { return changes_.size(); }
    // In the order they were made.
    const std::vector<Change>& changes() const { return changes_; }
    // The pending dictations: their ids, in the order they were last changed.
    std::vector<Uuid> dictationIDs() const;

    // Keeps the changes of a failed operation; each replaces an earlier change of the same
    // record, except that a folder's deletion stays for what it unfiled.
    void add(std::vector<Change> changes);
    // Everything pending was written.
    void clear() { changes_.clear(); }

    // A read seen through the pending changes: saved records replace or join the list,
    // deleted ones leave it, deleted folders are cleared from the items filed in them. The
    // caller sorts the list afterwards.
    void applyTo(std::vector<Dictation>& list) const;
    void applyTo(std::vector<Snippet>& list) const;
    void applyTo(std::vector<CustomWord>& list) const;
    void applyTo(std::vector<Note>& list) const;
    void applyTo(std::vector<Folder>& list) const;
    // One record looked up by id, seen the same way.
    void applyTo(const Uuid& id, std::optional<Dictation>& record) const;
    void applyTo(const Uuid& id, std::optional<Note>& record) const;

private:
    std::vector<Change> changes_;
};

} // namespace orlune
