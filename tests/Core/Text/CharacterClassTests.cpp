#include "Core/Text/CharacterClass.hpp"

#include <gtest/gtest.h>

namespace orlune::text {
namespace {

struct ClassCase {
    UChar32 c;
    bool whitespaceOrNewline, newline, whitespace, punctuation, symbol, letter, number, upper,
        lower;
};

class ClassifiesCodePoints : public ::testing::TestWithParam<ClassCase> {};

TEST_P(ClassifiesCodePoints, Table) {
    const auto& k = GetParam();
    EXPECT_EQ(isWhitespaceOrNewline(k.c), k.whitespaceOrNewline);
    EXPECT_EQ(isNewline(k.c), k.newline);
    EXPECT_EQ(isWhitespace(k.c), k.whitespace);
    EXPECT_EQ(isPunctuation(k.c), k.punctuation);
    EXPECT_EQ(isSymbol(k.c), k.symbol);
    EXPECT_EQ(isLetter(k.c), k.letter);
    EXPECT_EQ(isDigitOrNumber(k.c), k.number);
    EXPECT_EQ(isAlphanumeric(k.c), k.letter || k.number);
    EXPECT_EQ(isUppercase(k.c), k.upper);
    EXPECT_EQ(isLowercase(k.c), k.lower);
}

//                                  ws+nl  nl     ws     punct  sym    letter num    upper  lower
INSTANTIATE_TEST_SUITE_P(
    Table, ClassifiesCodePoints,
    ::testing::Values(
        ClassCase{' ', true, false, true, false, false, false, false, false, false},
        ClassCase{'\t', true, false, true, false, false, false, false, false, false},
        ClassCase{'\n', true, true, false, false, false, false, false, false, false},
        ClassCase{'\r', true, true, false, false, false, false, false, false, false},
        ClassCase{0x0B, true, true, false, false, false, false, false, false, false},
        ClassCase{0x85, true, true, false, false, false, false, false, false, false},
        ClassCase{0xA0, true, false, true, false, false, false, false, false, false},
        ClassCase{0x2028, true, true, false, false, false, false, false, false, false},
        ClassCase{0x2029, true, true, false, false, false, false, false, false, false},
        ClassCase{0x3000, true, false, true, false, false, false, false, false, false},
        ClassCase{0x200B, false, false, false, false, false, false, false, false, false},
        ClassCase{'.', false, false, false, true, false, false, false, false, false},
        ClassCase{0xBF, false, false, false, true, false, false, false, false, false},
        ClassCase{'$', false, false, false, false, true, false, false, false, false},
        ClassCase{0x1F44D, false, false, false, false, true, false, false, false, false},
        ClassCase{'A', false, false, false, false, false, true, false, true, false},
        ClassCase{0xE9, false, false, false, false, false, true, false, false, true},
        ClassCase{0x4E2D, false, false, false, false, false, true, false, false, false},
        ClassCase{'7', false, false, false, false, false, false, true, false, false},
        ClassCase{0xBD, false, false, false, false, false, false, true, false, false},
        ClassCase{0x0663, false, false, false, false, false, false, true, false, false}));

} // namespace
} // namespace orlune::text
