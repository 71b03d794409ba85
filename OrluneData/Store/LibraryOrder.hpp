#pragma once

#include "Core/Records/CustomWord.hpp"
#include "Core/Records/Dictation.hpp"
#include "Core/Records/Folder.hpp"
#include "Core/Records/Note.hpp"
#include "Core/Records/Snippet.hpp"

#include <vector>

namespace orlune {

// The list orders every DictationStore returns, shared by both stores. Records that tie come in
// no defined order. Pure functions; safe from any thread.
class LibraryOrder {
public:
    // Newest createdAt first.
    static void sortDictations(std::vector<Dictation>& dictations);
    // Shortcut ascending by code point of the NFC forms, case-sensitive ("/B" before "/a").
    static void sortSnippets(std::vector<Snippet>& snippets);
    // Term ascending by the current locale's case-insensitive comparison.
    static void sortWords(std::vector<CustomWord>& words);
    // Newest updatedAt first.
    static void sortNotes(std::vector<Note>& notes);
    // sortIndex ascending, then older createdAt first.
    static void sortFolders(std::vector<Folder>& folders);
};

} // namespace orlune
