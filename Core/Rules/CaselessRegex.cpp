#include "Core/Rules/CaselessRegex.hpp"

namespace orlune {

namespace {

// The code points whose full case folding holds an ASCII character (ß, İ, ſ, K, ligatures, …):
// a text with one of them needs the real case-insensitive matcher.
bool foldsIntoAscii(UChar c) {
    return c == 0x00DF || c == 0x0130 || c == 0x0149 || c == 0x017F || c == 0x01F0 ||
           (c >= 0x1E96 && c <= 0x1E9A) || c == 0x1E9E || c == 0x212A ||
           (c >= 0xFB00 && c <= 0xFB06);
}

// The text with ASCII letters lower-cased, or nothing usable (`ok` false) when another
// character could fold into ASCII. All those code points are in the BMP, so code units do.
icu::UnicodeString asciiLowered(const icu::UnicodeString& text, bool& ok) {
    icu::UnicodeString out(text);
    const int32_t length = out.length();
    char16_t* units = out.getBuffer(length);
    ok = true;
    for (int32_t i = 0; i < length; ++i) {
        const char16_t c = units[i];
        if (c >= u'A' && c <= u'Z') {
            units[i] = static_cast<char16_t>(c - u'A' + u'a');
        } else if (c >= 0x80 && foldsIntoAscii(c)) {
            ok = false;
            break;
        }
    }
    out.releaseBuffer(length);
    return out;
}

} // namespace

CaselessRegex::CaselessRegex(std::string_view lowerCasePattern, unsigned options)
    : sensitive_(lowerCasePattern, options)
    , insensitive_(lowerCasePattern, options | text::Regex::caseInsensitive) {}

std::vector<text::RegexMatch> CaselessRegex::matches(const icu::UnicodeString& text) const {
    bool ok = false;
    const icu::UnicodeString lowered = asciiLowered(text, ok);
    return ok ? sensitive_.matches(lowered) : insensitive_.matches(text);
}

icu::UnicodeString CaselessRegex::replacingAll(const icu::UnicodeString& text,
                                               const Replacer& make) const {
    const auto found = matches(text);
    if (found.empty()) {
        return text;
    }
    icu::UnicodeString out;
    int32_t copied = 0;
    for (const auto& match : found) {
        const auto& whole = match.range();
        out.append(text, copied, whole.start - copied);
        out.append(make(text, match));
        copied = whole.end();
    }
    out.append(text, copied, text.length() - copied);
    return out;
}

} // namespace orlune
