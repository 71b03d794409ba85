#include "OrluneFeatures/Library/LibraryText.hpp"

#include "Core/Text/CaseMapping.hpp"
#include "Core/Text/Normalization.hpp"
#include "Core/Text/Trimming.hpp"

namespace orlune {

std::string LibraryText::key(std::string_view text) {
    return folded(text::trimmed(text));
}

std::string LibraryText::folded(std::string_view text) {
    return text::nfc(text::lowercased(text));
}

bool LibraryText::matches(std::string_view text, std::string_view preparedQuery) {
    return folded(text).find(preparedQuery) != std::string::npos;
}

} // namespace orlune
