/*
 * Splits the text at line feeds, passes each non-empty line through five formatters in a fixed
 * order, each reading what the one before it wrote, and joins the lines with line feeds again.
 */
#include "Core/Rules/SpokenEntityFormatter.hpp"

#include "Core/Text/Lines.hpp"
#include "Core/Text/Utf16.hpp"

namespace orlune {

std::string SpokenEntityFormatter::format(std::string_view text) const {
    if (text.empty()) {
        return {};
    }
    std::string out;
    out.reserve(text.size());
    bool firstLine = true;
    for (const auto line : text::splitAtLineFeeds(text)) {
        if (!firstLine) {
            out.push_back('\n');
        }
        firstLine = false;
        // An empty line skips the conversion but keeps its break, which was already pushed above.
        if (line.empty()) {
            continue;
        }
        // One conversion per line; the members work on UTF-16 in between.
        icu::UnicodeString current = text::toUtf16(line);
        current = phone.format(current);
        current = currency.format(current);
        current = dateTime.format(current);
        current = contact.format(current);
        current = number.format(current);
        out += text::toUtf8(current);
    }
    return out;
}

} // namespace orlune
