#pragma once

#include <unicode/unistr.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace orlune {

// Runs a formatter only over the stretches of a text that can hold one of its matches.
//
// A stretch is a chain of ASCII words that `joins` accepts (seen lower-cased) with nothing but
// `separates` characters between them, and it counts only when one of its words is `needed`.
// The stretches are formatted together in one call, each after a U+0001 that no match can
// span. For an expression whose matches consist of such words and separators, and which looks
// no further than one character around a match (word boundaries), this gives the same result
// as formatting the whole text: the stretch edges are non-word characters either way. A
// replacement that reads the words around its match (NumberNeighbours) sees the same ones when
// `joins` takes every word it reads and `separates` every character it skips to reach them. A
// text with non-ASCII characters or U+0001 is formatted whole.
//
// `leads` names non-word characters that belong to a stretch when they stand right before its
// first word ("$" before "75"), for replacements that look at them.
struct WordStretches {
    template <typename Joins, typename Separates, typename Needed, typename Format>
    static icu::UnicodeString format(const icu::UnicodeString& text, Joins joins,
                                     Separates separates, Needed needed, Format formatAll) {
        return format(text, joins, separates, needed, formatAll, [](char16_t) { return false; });
    }
    template <typename Joins, typename Separates, typename Needed, typename Format, typename Leads>
    static icu::UnicodeString format(const icu::UnicodeString& text, Joins joins,
                                     Separates separates, Needed needed, Format formatAll,
                                     Leads leads);

    static bool isAsciiWordUnit(char16_t c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
               c == u'_';
    }
    static bool isAsciiSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }
    static bool isSpaceOrHyphen(char16_t c) { return c == u'-' || isAsciiSpace(c); }

    static constexpr char16_t gap = 0x0001;

    // A constant set of lower-case ASCII words for the stretch tests, looked up without
    // allocating. Every word of a text meets several of these sets, so a word whose length or
    // first letter no entry has is turned away before it is hashed.
    class Words {
    public:
        template <typename Range>
        explicit Words(const Range& words) {
            for (const auto& word : words) {
                storage_.push_back(std::make_unique<std::u16string>(word.begin(), word.end()));
                const std::u16string& stored = *storage_.back();
                views_.insert(stored);
                shortest_ = std::min(shortest_, stored.size());
                longest_ = std::max(longest_, stored.size());
                firsts_ |= firstBit(stored.empty() ? u'\0' : stored.front());
            }
        }
        Words(std::initializer_list<std::string_view> words)
            : Words(std::vector<std::string_view>(words)) {}

        bool contains(std::u16string_view word) const {
            return word.size() >= shortest_ && word.size() <= longest_ && !word.empty() &&
                   (firsts_ & firstBit(word.front())) != 0 && views_.count(word) > 0;
        }

    private:
        // One bit per letter a to z, one for every other first character.
        static std::uint32_t firstBit(char16_t c) {
            return c >= u'a' && c <= u'z' ? std::uint32_t{1} << (c - u'a') : std::uint32_t{1} << 26;
        }
        struct Hash {
            std::size_t operator()(std::u16string_view word) const noexcept {
                std::size_t h = 14695981039346656037ull;
                for (const char16_t c : word) {
                    h = (h ^ c) * 1099511628211ull;
                }
                return h;
            }
        };

        std::vector<std::unique_ptr<std::u16string>> storage_;
        std::unordered_set<std::u16string_view, Hash> views_;
        std::size_t shortest_ = SIZE_MAX;
        std::size_t longest_ = 0;
        std::uint32_t firsts_ = 0;
    };
};

template <typename Joins, typename Separates, typename Needed, typename Format, typename Leads>
icu::UnicodeString WordStretches::format(const icu::UnicodeString& text, Joins joins,
                                         Separates separates, Needed needed, Format formatAll,
                                         Leads leads) {
    const char16_t* units = text.getBuffer();
    const int32_t length = text.length();
    for (int32_t i = 0; i < length; ++i) {
        if (units[i] >= 0x80 || units[i] == gap) {
            return formatAll(text);
        }
    }
    struct Range {
        int32_t start;
        int32_t end;
    };
    std::vector<Range> stretches;
    int32_t chainStart = -1;
    int32_t chainEnd = -1;
    bool chainNeeded = false;
    const auto close = [&] {
        if (chainStart >= 0 && chainNeeded) {
            stretches.push_back({chainStart, chainEnd});
        }
        chainStart = -1;
        chainNeeded = false;
    };
    std::u16string word;
    int32_t i = 0;
    while (i < length) {
        if (!isAsciiWordUnit(units[i])) {
            if (!separates(units[i])) {
                close();
            }
            ++i;
            continue;
        }
        int32_t end = i;
        word.clear();
        while (end < length && isAsciiWordUnit(units[end])) {
            const char16_t c = units[end];
            word.push_back(c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c);
            ++end;
        }
        const std::u16string_view view(word);
        if (joins(view)) {
            if (chainStart < 0) {
                chainStart = i;
                while (chainStart > 0 && leads(units[chainStart - 1])) {
                    --chainStart;
                }
            }
            chainEnd = end;
            chainNeeded = chainNeeded || needed(view);
        } else {
            close();
        }
        i = end;
    }
    close();
    if (stretches.empty()) {
        return text;
    }
    icu::UnicodeString joined;
    for (std::size_t k = 0; k < stretches.size(); ++k) {
        if (k > 0) {
            joined.append(gap);
        }
        joined.append(text, stretches[k].start, stretches[k].end - stretches[k].start);
    }
    const icu::UnicodeString formatted = formatAll(joined);
    icu::UnicodeString out;
    int32_t copied = 0;
    int32_t from = 0;
    for (std::size_t k = 0; k < stretches.size(); ++k) {
        int32_t to = formatted.indexOf(gap, from);
        if (to < 0) {
            to = formatted.length();
        }
        out.append(text, copied, stretches[k].start - copied);
        out.append(formatted, from, to - from);
        copied = stretches[k].end;
        from = to + 1;
    }
    out.append(text, copied, length - copied);
    return out;
}

} // namespace orlune
