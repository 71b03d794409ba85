/*
 * Pins how TranscriptTidy::tidy drops a sentence that repeats the one before it, keeping the first
 * copy.
 */
#include "Cleanup/Stages/TranscriptTidy.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orlune {
namespace {

TEST(TranscriptTidy, CaseTable) {
    // Case, commas and closing marks are ignored when comparing, so "a b." goes after "A, b."; a
    // line break between copies keeps both.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"Hello. Hello. World.", "Hello. World."}, {"Hello. hello, world.", "Hello. hello, world."},
        {"Really? Really?!", "Really?"},           {"Done. Done!", "Done."},
        {"Done.\nDone.", "Done.\nDone."},          {"no sentence end", "no sentence end"},
        {"One. One. One. Two", "One. Two"},        {"Yes. YES, yes. tail", "Yes. YES, yes. tail"},
        {"A, b. a b. rest", "A, b. rest"},         {"", ""},
    };
    for (const auto& [input, expected] : cases) {
        SCOPED_TRACE(input);
        EXPECT_EQ(TranscriptTidy::tidy(input), expected);
    }
}

} // namespace
} // namespace orlune
