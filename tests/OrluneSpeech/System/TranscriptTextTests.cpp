#include "OrluneSpeech/System/TranscriptText.hpp"

#include <gtest/gtest.h>

namespace orlune {
namespace {

struct JoinCase {
    const char* committed;
    const char* piece;
    const char* joined;
};

class TranscriptTextJoin : public ::testing::TestWithParam<JoinCase> {};

TEST_P(TranscriptTextJoin, JoinsByTheSpacingRule) {
    const JoinCase& c = GetParam();
    EXPECT_EQ(TranscriptText::joined(c.committed, c.piece), c.joined);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TranscriptTextJoin,
    ::testing::Values(JoinCase{"", "hello", "hello"}, JoinCase{"hello", "", "hello"},
                      JoinCase{"", "", ""}, JoinCase{"hello", "world", "hello world"},
                      JoinCase{"hello", ", world", "hello, world"},
                      JoinCase{"hello ", "world", "hello world"},
                      JoinCase{"hello", " world", "hello world"},
                      JoinCase{"Really", "?", "Really?"}, JoinCase{"stop", ".", "stop."},
                      JoinCase{"wow", "!", "wow!"}, JoinCase{"first", "; then", "first; then"},
                      JoinCase{"note", ": one", "note: one"}, JoinCase{"one", "-two", "one -two"},
                      // Only U+0020 counts as a space: a tab or a newline still gets one.
                      JoinCase{"hello\t", "world", "hello\t world"},
                      JoinCase{"hello", "\nworld", "hello \nworld"}));

} // namespace
} // namespace orlune
