#include "Core/Stats/TranscriptDiff.hpp"

#include "Core/Text/CharacterClass.hpp"
#include "Core/Text/Graphemes.hpp"

#include <unicode/utf8.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>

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

// Myers' greedy shortest edit script, keeping every round. rounds[d][k + d] is the furthest x (old
// position) reached on diagonal k = x - y with d edits; keeping one row per round (2d + 1 entries)
// lets the path be walked back. On a tie the step that removes an old word is preferred.
EditScript everyRoundScript(const std::vector<std::string>& a, const std::vector<std::string>& b) {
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

// The same script from the table of longest common subsequences, held as bits and in a few
// columns only.
//
// Column x of the table (the first x old words against every prefix of the new words) is kept
// as a bit vector over the new words: bit y is 0 where the common length grows between y and
// y + 1 new words, so L(x, y) = y - (ones among bits 0 ... y - 1). One old word updates the
// whole column in one pass over its 64-bit words (Hyyrö's bit-parallel step).
//
// The greedy search's path, walked back from the end, takes an insertion wherever one keeps the
// common length, else a removal wherever one keeps it, else the matching pair of words (its
// furthest-reaching rounds leave no other choice), so that rule run over the table gives the
// same script. The walk needs the columns from the last to the first: every K-th column is kept
// (K about the square root of the old word count) and each block of K columns is computed again
// from its kept column when the walk reaches it.
class BitColumns {
public:
    BitColumns(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b,
               std::uint32_t distinct)
        : a_(a)
        , width_((b.size() + 63) / 64)
        , mask_(width_, 0) {
        // Where each word stands among the new words, grouped by word.
        firstAt_.assign(distinct + 1, 0);
        for (const std::uint32_t word : b) {
            ++firstAt_[word + 1];
        }
        for (std::size_t w = 1; w < firstAt_.size(); ++w) {
            firstAt_[w] += firstAt_[w - 1];
        }
        positions_.resize(b.size());
        std::vector<std::size_t> fill(firstAt_.begin(), firstAt_.end() - 1);
        for (std::size_t y = 0; y < b.size(); ++y) {
            positions_[fill[b[y]]++] = static_cast<std::uint32_t>(y);
        }
        std::size_t k = 1;
        while (k * k < a.size()) {
            ++k;
        }
        every_ = k;
        std::vector<std::uint64_t> column(width_, ~std::uint64_t{0});
        kept_.insert(kept_.end(), column.begin(), column.end());
        for (std::size_t x = 0; x < a.size(); ++x) {
            step(column.data(), column.data(), a[x]);
            if ((x + 1) % every_ == 0) {
                kept_.insert(kept_.end(), column.begin(), column.end());
            }
        }
        last_ = column;
    }

    // The common length of the first x old and first y new words.
    std::size_t length(std::size_t x, std::size_t y) {
        const std::uint64_t* column = at(x);
        std::size_t ones = 0;
        for (std::size_t k = 0; k < y / 64; ++k) {
            ones += static_cast<std::size_t>(__builtin_popcountll(column[k]));
        }
        if (y % 64 != 0) {
            const std::uint64_t low = (std::uint64_t{1} << (y % 64)) - 1;
            ones += static_cast<std::size_t>(__builtin_popcountll(column[y / 64] & low));
        }
        return y - ones;
    }

    // Whether the common length stays the same from y - 1 to y new words in column x.
    bool flatBelow(std::size_t x, std::size_t y) {
        return ((at(x)[(y - 1) / 64] >> ((y - 1) % 64)) & 1u) != 0;
    }

private:
    // Column `to` = column `from` after one more old word.
    void step(const std::uint64_t* from, std::uint64_t* to, std::uint32_t word) {
        for (std::size_t p = firstAt_[word]; p < firstAt_[word + 1]; ++p) {
            mask_[positions_[p] / 64] |= std::uint64_t{1} << (positions_[p] % 64);
        }
        std::uint64_t carry = 0;
        for (std::size_t k = 0; k < width_; ++k) {
            const std::uint64_t v = from[k];
            const std::uint64_t u = v & mask_[k];
            const std::uint64_t sum = v + u;
            const std::uint64_t total = sum + carry;
            carry = (sum < v || total < sum) ? 1 : 0;
            to[k] = total | (v & ~mask_[k]);
        }
        for (std::size_t p = firstAt_[word]; p < firstAt_[word + 1]; ++p) {
            mask_[positions_[p] / 64] = 0;
        }
    }

    // Column x, computing its block again when the walk has left the current one.
    const std::uint64_t* at(std::size_t x) {
        if (x == a_.size()) {
            return last_.data();
        }
        const std::size_t block = x / every_;
        if (block != block_ || blockColumns_.empty()) {
            block_ = block;
            const std::size_t first = block * every_;
            const std::size_t count = std::min(every_, a_.size() - first);
            blockColumns_.resize(count * width_);
            std::copy_n(kept_.begin() + static_cast<std::ptrdiff_t>(block * width_), width_,
                        blockColumns_.begin());
            for (std::size_t i = 1; i < count; ++i) {
                step(&blockColumns_[(i - 1) * width_], &blockColumns_[i * width_],
                     a_[first + i - 1]);
            }
        }
        return &blockColumns_[(x - block * every_) * width_];
    }

    const std::vector<std::uint32_t>& a_;
    std::size_t width_;
    std::vector<std::uint64_t> mask_;
    std::vector<std::size_t> firstAt_;
    std::vector<std::uint32_t> positions_;
    std::size_t every_ = 1;
    std::vector<std::uint64_t> kept_;
    std::vector<std::uint64_t> last_;
    std::size_t block_ = 0;
    std::vector<std::uint64_t> blockColumns_;
};

EditScript columnScript(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::unordered_map<std::string_view, std::uint32_t> ids;
    const auto idsOf = [&ids](const std::vector<std::string>& words) {
        std::vector<std::uint32_t> out;
        out.reserve(words.size());
        for (const auto& word : words) {
            out.push_back(ids.emplace(word, static_cast<std::uint32_t>(ids.size())).first->second);
        }
        return out;
    };
    EditScript script{std::vector<bool>(a.size(), a.empty() || b.empty()),
                      std::vector<bool>(b.size(), a.empty() || b.empty())};
    if (a.empty() || b.empty()) {
        return script;
    }
    const auto oldIds = idsOf(a);
    const auto newIds = idsOf(b);
    BitColumns columns(oldIds, newIds, static_cast<std::uint32_t>(ids.size()));
    std::size_t x = a.size();
    std::size_t y = b.size();
    std::size_t length = columns.length(x, y);
    while (x > 0 || y > 0) {
        if (y > 0 && columns.flatBelow(x, y)) {
            script.inserted[--y] = true;
        } else if (x > 0 && columns.length(x - 1, y) == length) {
            script.removed[--x] = true;
        } else {
            --x;
            --y;
            --length;
        }
    }
    return script;
}

std::vector<DiffSegment> walk(const std::vector<std::string>& oldWords,
                              const std::vector<std::string>& newWords, const EditScript& script) {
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
    return TranscriptDiff::mergeRuns(single);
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
    return walk(oldWords, newWords, columnScript(oldWords, newWords));
}

std::vector<DiffSegment> TranscriptDiff::segmentsKeepingEveryRound(std::string_view fromRaw,
                                                                   std::string_view toCleaned) {
    const auto oldWords = words(fromRaw);
    const auto newWords = words(toCleaned);
    return walk(oldWords, newWords, everyRoundScript(oldWords, newWords));
}

} // namespace orlune
