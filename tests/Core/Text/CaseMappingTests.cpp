#include "Core/Text/CaseMapping.hpp"

#include <gtest/gtest.h>

#include <unicode/locid.h>

#include <string>

namespace orlune::text {
namespace {

struct CaseCase {
    const char* text;
    const char* lower;
    const char* upper;
    const char* capitalized;
    const char* lowerFirst;
};

class MapsCase : public ::testing::TestWithParam<CaseCase> {};

TEST_P(MapsCase, InTheRootLocale) {
    const auto& c = GetParam();
    EXPECT_EQ(lowercased(c.text), c.lower);
    EXPECT_EQ(uppercased(c.text), c.upper);
    EXPECT_EQ(capitalizingFirst(c.text), c.capitalized);
    EXPECT_EQ(lowercasingFirst(c.text), c.lowerFirst);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MapsCase,
    ::testing::Values(CaseCase{"ÉTÉ", "été", "ÉTÉ", "ÉTÉ", "éTÉ"},
                      CaseCase{"été", "été", "ÉTÉ", "Été", "été"}, CaseCase{"", "", "", "", ""},
                      CaseCase{"hello World", "hello world", "HELLO WORLD", "Hello World",
                               "hello World"},
                      // Root locale: no Turkish dotless i, no Greek accent dropping.
                      CaseCase{"Istanbul", "istanbul", "ISTANBUL", "Istanbul", "istanbul"},
                      CaseCase{"straße", "straße", "STRASSE", "Straße", "straße"},
                      CaseCase{"ßx", "ßx", "SSX", "SSx", "ßx"},
                      // The first character is the whole cluster, marks included.
                      CaseCase{"e\u0301a", "e\u0301a", "E\u0301A", "E\u0301a", "e\u0301a"},
                      CaseCase{"👍 ok", "👍 ok", "👍 OK", "👍 ok", "👍 ok"}));

TEST(CaseMapping, IgnoresTheDefaultLocale) {
    const icu::Locale saved = icu::Locale::getDefault();
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("tr", "TR"), status);
    EXPECT_EQ(lowercased("DIŞ I"), "diş i");
    EXPECT_EQ(uppercased("istanbul"), "ISTANBUL");
    icu::Locale::setDefault(saved, status);
}

} // namespace
} // namespace orlune::text
