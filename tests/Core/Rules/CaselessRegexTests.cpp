/*
 * Compares CaselessRegex with text::Regex in its case-insensitive mode on samples put together at
 * random. Both run over the same UTF-16 text and must agree on the number of matches and on their
 * groups. No expected results are written down, so a pattern or piece can be added without further
 * data.
 */
#include "Core/Rules/CaselessRegex.hpp"
#include "Core/Rules/SpokenNumbers.hpp"
#include "Core/Text/Utf16.hpp"

#include <gtest/gtest.h>

namespace orlune {
namespace {

// The fast path must find exactly what ICU's case-insensitive matching finds, also on texts
// with characters whose case folding reaches ASCII (ſ, K, ß, ligatures).
TEST(CaselessRegex, FindsWhatTheCaseInsensitiveExpressionFinds) {
    const std::vector<std::string> patterns{
        "\\b(?:" + SpokenNumbers::runPattern() + ")\\b",
        "\\b([A-Za-z0-9]+(?:\\s+dot\\s+[A-Za-z0-9]+)+)\\b",
        "\\b(one|two)\\s+(a\\.?\\s*m\\.?|p\\.?\\s*m\\.?)\\b",
        "(?:^|(?<=[.!?;]\\s))\\s*(first|then)\\s*[,:]\\s+",
    };
    const std::vector<std::string> pieces{"Six",   "ſix",  "SIX", "one",    "ONE", "two", "a.m.",
                                          "P M",   "dot",  "DOT", "com",    "K",   "oK",  "ﬁrst",
                                          "First", "then", ",",   ".",      " ",   "  ",  "\n",
                                          "-",     "ß",    "and", "twenty", "é"};
    // The fixed seed makes every run build the same samples, so a failure can be repeated.
    std::uint32_t seed = 7;
    const auto next = [&seed] {
        // Unsigned arithmetic wraps by definition, which serves as the modulus of this generator.
        // Its low bits repeat after short cycles, so the lowest eight are shifted out.
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (const auto& pattern : patterns) {
        // Only multiline is passed here; ignoring case is the class's own task, while the
        // reference has to ask for it.
        const CaselessRegex fast(pattern, text::Regex::multiline);
        const text::Regex reference(pattern, text::Regex::caseInsensitive | text::Regex::multiline);
        for (int round = 0; round < 1500; ++round) {
            std::string sample;
            const int count = 1 + static_cast<int>(next() % 10);
            for (int i = 0; i < count; ++i) {
                sample += pieces[next() % pieces.size()];
                // About one piece in three gets no space after it, so pieces run together and word
                // boundaries fall in odd places.
                sample += next() % 3 == 0 ? "" : " ";
            }
            const auto text16 = text::toUtf16(sample);
            // The counts must be asserted first, because the loop below uses the same index for
            // both lists.
            ASSERT_EQ(fast.matches(text16).size(), reference.matches(text16).size())
                << pattern << " on " << sample;
            const auto a = fast.matches(text16);
            const auto b = reference.matches(text16);
            for (std::size_t m = 0; m < a.size(); ++m) {
                ASSERT_EQ(a[m].groups, b[m].groups) << pattern << " on " << sample;
            }
        }
    }
}

} // namespace
} // namespace orlune
