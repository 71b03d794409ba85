#include "OrluneData/Store/LibraryOrder.hpp"

#include "Core/Text/Collation.hpp"
#include "Core/Text/Normalization.hpp"

#include <algorithm>
#include <string>
#include <utility>

namespace orlune {

void LibraryOrder::sortDictations(std::vector<Dictation>& dictations) {
    std::sort(dictations.begin(), dictations.end(),
              [](const Dictation& a, const Dictation& b) { return a.createdAt > b.createdAt; });
}

void LibraryOrder::sortSnippets(std::vector<Snippet>& snippets) {
    // Each shortcut is composed once rather than on every comparison.
    std::vector<std::pair<std::string, Snippet>> keyed;
    keyed.reserve(snippets.size());
    for (auto& snippet : snippets) {
        keyed.emplace_back(text::nfc(snippet.shortcut()), std::move(snippet));
    }
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        return text::codePointCompare(a.first, b.first) < 0;
    });
    snippets.clear();
    for (auto& entry : keyed) {
        snippets.push_back(std::move(entry.second));
    }
}

void LibraryOrder::sortWords(std::vector<CustomWord>& words) {
    std::sort(words.begin(), words.end(), [](const CustomWord& a, const CustomWord& b) {
        return text::localizedCaseInsensitiveCompare(a.term, b.term) < 0;
    });
}

void LibraryOrder::sortNotes(std::vector<Note>& notes) {
    std::sort(notes.begin(), notes.end(),
              [](const Note& a, const Note& b) { return a.updatedAt > b.updatedAt; });
}

void LibraryOrder::sortFolders(std::vector<Folder>& folders) {
    std::sort(folders.begin(), folders.end(), [](const Folder& a, const Folder& b) {
        if (a.sortIndex != b.sortIndex) {
            return a.sortIndex < b.sortIndex;
        }
        return a.createdAt < b.createdAt;
    });
}

} // namespace orlune
