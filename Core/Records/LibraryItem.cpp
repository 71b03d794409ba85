/*
 * Picks a display title that is never empty, from the stored title, the text or a fixed wording,
 * and hashes the item.
 */
#include "Core/Records/LibraryItem.hpp"

#include "Core/Records/HashCombine.hpp"
#include "Core/Text/Trimming.hpp"
#include "Core/Titles/TitleGenerator.hpp"

namespace orlune {

namespace {
constexpr std::size_t kDisplayTitleWords = 6;
} // namespace

std::string LibraryItem::displayTitle() const {
    // Blankness is only tested, so " Plan " comes back with its spaces, while a title of spaces
    // falls through to the text.
    if (title && !text::isBlank(*title)) {
        return *title;
    }
    // An empty result means the text gave no title, and the kind then picks the fixed wording.
    if (auto generated = TitleGenerator::title(text, kDisplayTitleWords); !generated.empty()) {
        return generated;
    }
    return kind == LibraryItemKind::dictation ? "Untitled" : "Untitled note";
}

} // namespace orlune

std::size_t
std::hash<orlune::LibraryItem>::operator()(const orlune::LibraryItem& item) const noexcept {
    std::size_t seed = 0;
    orlune::hashCombine(seed, item.id);
    orlune::hashCombine(seed, item.kind);
    orlune::hashCombine(seed, item.title);
    orlune::hashCombine(seed, item.folderID);
    orlune::hashCombine(seed, item.pinned);
    orlune::hashCombine(seed, item.text);
    orlune::hashCombine(seed, item.createdAt);
    orlune::hashCombine(seed, item.updatedAt);
    return seed;
}
