#include "Core/Text/Collation.hpp"

#include <gtest/gtest.h>

#include <unicode/locid.h>

#include <algorithm>
#include <string>
#include <vector>

namespace orlune::text {
namespace {

// Sets ICU's default locale for one test and puts the previous one back.
class DefaultLocale {
public:
    explicit DefaultLocale(const char* name)
        : saved_(icu::Locale::getDefault()) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(name), status);
    }
    ~DefaultLocale() {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(saved_, status);
    }

private:
    icu::Locale saved_;
};

int sign(int v) {
    return (v > 0) - (v < 0);
}

TEST(Collation, OrdersCaseInsensitivelyButAccentsApart) {
    const DefaultLocale english("en_US");
    std::vector<std::string> words{"cherry", "Banana", "apple", "Apple"};
    std::stable_sort(words.begin(), words.end(), [](const auto& a, const auto& b) {
        return localizedCaseInsensitiveCompare(a, b) < 0;
    });
    EXPECT_EQ(words, (std::vector<std::string>{"apple", "Apple", "Banana", "cherry"}));
    EXPECT_EQ(localizedCaseInsensitiveCompare("HELLO", "hello"), 0);
    EXPECT_NE(localizedCaseInsensitiveCompare("resume", "résumé"), 0);
}

TEST(Collation, APosixProcessLocaleStillOrdersCaseInsensitively) {
    // LANG=C makes ICU's default en_US_POSIX, whose own collation is code-point order.
    for (const char* name : {"en_US_POSIX", "c"}) {
        const DefaultLocale posix(name);
        EXPECT_LT(localizedCaseInsensitiveCompare("apple", "Banana"), 0) << name;
        EXPECT_LT(localizedCaseInsensitiveCompare("Banana", "cherry"), 0) << name;
        EXPECT_EQ(localizedCaseInsensitiveCompare("HELLO", "hello"), 0) << name;
    }
}

TEST(Collation, FollowsTheCurrentLocale) {
    {
        const DefaultLocale german("de_DE");
        EXPECT_LT(localizedCaseInsensitiveCompare("ä", "z"), 0);
    }
    {
        const DefaultLocale swedish("sv_SE");
        EXPECT_GT(localizedCaseInsensitiveCompare("ä", "z"), 0);
    }
}

struct CodePointCase {
    const char* a;
    const char* b;
    int order;
};

class ComparesCodePoints : public ::testing::TestWithParam<CodePointCase> {};

TEST_P(ComparesCodePoints, Table) {
    const auto& c = GetParam();
    EXPECT_EQ(sign(codePointCompare(c.a, c.b)), c.order);
    EXPECT_EQ(sign(codePointCompare(c.b, c.a)), -c.order);
}

INSTANTIATE_TEST_SUITE_P(Table, ComparesCodePoints,
                         ::testing::Values(CodePointCase{"a", "a", 0}, CodePointCase{"B", "a", -1},
                                           CodePointCase{"z", "é", -1},
                                           // U+FFFD sorts below U+1F600 by code point
                                           // (UTF-16 unit order would say otherwise).
                                           CodePointCase{"\uFFFD", "😀", -1},
                                           CodePointCase{"", "a", -1},
                                           CodePointCase{"ab", "a", 1}));

} // namespace
} // namespace orlune::text
