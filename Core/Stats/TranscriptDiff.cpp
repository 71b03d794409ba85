#include "Core/Stats/TranscriptDiff.hpp"

#include "Core/Text/CharacterClass.hpp"
#include "Core/Text/Graphemes.hpp"

#include <unicode/utf8.h>

#include <cstddef>
#include <cstdint>

namespace orlune {

namespace {

bool isWhitespaceCharacter(std::string_view character) {
    UChar32 c = 0;
    int32_t i = 0;
    U8_NEXT(character.data(), i, static_cast<int32_t>(character.size()), c);
    return c >= 0 && text::isWhitespaceOrNewline(c);
}

// Which old positions are removed and which new positions are inserted.
struct EditScript {
    std::vector<bool> removed;
    std::vector<bool> inserted;
};

// Myers' greedy shortest edit script. rounds[d][k + d] is the furthest x (old position)
// reached on diagonal k = x - y with d edits; keeping one row per round (2d + 1 entries) lets
// the path be walked back. On a tie the step that removes an old word is preferred.
EditScript shortestEditScript(const std::vector<std::string>& a,
                              const std::vector<std::string>& b) {
    using Index = std::ptrdiff_t;
    const auto n = static_cast<Index>(a.size());
    const auto m = static_cast<Index>(b.size());
    std::vector<std::vector<Index>> rounds;
    const auto furthest = [&rounds](Index d, Index k) {
        return rounds[static_cast<std::size_t>(d)][static_cast<std::size_t>(k + d)];
    };
    // Whether diagonal k of round d was reached from diagonal k + 1 (an insertion).
    const auto cameDown = [&furthest](Index d, Index k) {
        return k == -d || (k != d && furthest(d - 1, k - 1) < furthest(d - 1, k + 1));
    };

    for (Index d = 0; d <= n + m; ++d) {
        std::vector<Index> row(static_cast<std::size_t>(2 * d + 1), 0);
        bool reachedEnd = false;
        for (Index k = -d; k <= d; k += 2) {
            Index x = 0;
            if (d > 0) {
                x = cameDown(d, k) ? furthest(d - 1, k + 1) : furthest(d - 1, k - 1) + 1;
            }
            Index y = x - k;
            while (x < n && y < m &&
                   a[static_cast<std::size_t>(x)] == b[static_cast<std::size_t>(y)]) {
                ++x;
                ++y;
            }
            row[static_cast<std::size_t>(k + d)] = x;
            if (x >= n && y >= m) {
                reachedEnd = true;
                break;
            }
        }
        rounds.push_back(std::move(row));
        if (reachedEnd) {
            break;
        }
    }

    EditScript script{std::vector<bool>(a.size(), false), std::vector<bool>(b.size(), false)};
    Index x = n;
    Index y = m;
    for (auto d = static_cast<Index>(rounds.size()) - 1; d > 0; --d) {
        const Index k = x - y;
        const bool down = cameDown(d, k);
        const Index prevK = down ? k + 1 : k - 1;
        const Index prevX = furthest(d - 1, prevK);
        const Index prevY = prevX - prevK;
        if (down) {
            script.inserted[static_cast<std::size_t>(prevY)] = true;
        } else {
            script.removed[static_cast<std::size_t>(prevX)] = true;
        }
        x = prevX;
        y = prevY;
    }
    return script;
}

} // namespace

std::vector<std::string> TranscriptDiff::words(std::string_view text) {
    std::vector<std::string> out;
    std::string current;
    for (const auto character : text::graphemes(text)) {
        if (isWhitespaceCharacter(character)) {
            if (!current.empty()) {
                out.push_back(std::move(current));
                current.clear();
            }
        } else {
            current += character;
        }
    }
    if (!current.empty()) {
        out.push_back(std::move(current));
    }
    return out;
}

std::vector<DiffSegment> TranscriptDiff::mergeRuns(const std::vector<DiffSegment>& segments) {
    std::vector<DiffSegment> out;
    for (const auto& segment : segments) {
        if (!out.empty() && out.back().kind == segment.kind) {
            out.back().text += ' ';
            out.back().text += segment.text;
        } else {
            out.push_back(segment);
        }
    }
    return out;
}

std::vector<DiffSegment> TranscriptDiff::segments(std::string_view fromRaw,
                                                  std::string_view toCleaned) {
    const auto oldWords = words(fromRaw);
    const auto newWords = words(toCleaned);
    const auto script = shortestEditScript(oldWords, newWords);

    std::vector<DiffSegment> single;
    std::size_t i = 0;
    std::size_t j = 0;
    while (true) {
        while (i < oldWords.size() && script.removed[i]) {
            single.push_back({oldWords[i++], DiffSegment::Kind::removed});
        }
        if (i >= oldWords.size() && j >= newWords.size()) {
            break;
        }
        if (j < newWords.size() && script.inserted[j]) {
            single.push_back({newWords[j++], DiffSegment::Kind::inserted});
            continue;
        }
        single.push_back({oldWords[i], DiffSegment::Kind::equal});
        ++i;
        ++j;
    }
    return mergeRuns(single);
}

} // namespace orlune
