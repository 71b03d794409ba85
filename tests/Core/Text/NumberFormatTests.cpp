#include "Core/Text/NumberFormat.hpp"

#include <gtest/gtest.h>

#include <unicode/locid.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <limits>
#include <locale>
#include <optional>
#include <stdexcept>
#include <string>

namespace orlune::text {
namespace {

struct FixedCase {
    double value;
    int decimals;
    const char* text;
};

class FormatsFixed : public ::testing::TestWithParam<FixedCase> {};

TEST_P(FormatsFixed, Table) {
    const auto& c = GetParam();
    EXPECT_EQ(formatFixed(c.value, c.decimals), c.text) << c.value;
}

INSTANTIATE_TEST_SUITE_P(
    Table, FormatsFixed,
    ::testing::Values(FixedCase{0.0, 1, "0.0"}, FixedCase{1.25, 1, "1.3"},
                      FixedCase{-1.25, 1, "-1.3"}, FixedCase{2.5, 0, "3"}, FixedCase{-0.5, 0, "-1"},
                      FixedCase{0.125, 2, "0.13"},
                      FixedCase{9.995, 2, "9.99"}, // the nearest double lies below the tie
                      FixedCase{99.5, 0, "100"}, FixedCase{0.05, 1, "0.1"},
                      FixedCase{1234567.891, 2, "1234567.89"}, FixedCase{3.0, 3, "3.000"},
                      FixedCase{1.0 / 3.0, 4, "0.3333"}, FixedCase{12.0, -2, "12"},
                      FixedCase{std::nan(""), 2, "0"},
                      FixedCase{std::numeric_limits<double>::infinity(), 1, "0"}));

TEST(NumberFormat, FormatsIntegersAndShortestDoubles) {
    EXPECT_EQ(formatInteger(0), "0");
    EXPECT_EQ(formatInteger(-1234567), "-1234567");
    EXPECT_EQ(formatInteger(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
    EXPECT_EQ(formatUnsigned(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615");
    EXPECT_EQ(formatShortest(0.1), "0.1");
    EXPECT_EQ(formatShortest(2.5), "2.5");
    EXPECT_EQ(formatShortest(100.0), "100");
    EXPECT_EQ(formatShortest(std::numeric_limits<double>::quiet_NaN()), "0");
    for (const double v : {0.1 + 0.2, 1e-7, 123456.789, -3.75, 1e21}) {
        EXPECT_EQ(parseDouble(formatShortest(v)), v);
    }
}

struct IntegerParseCase {
    const char* text;
    std::optional<std::int64_t> value;
};

class ParsesIntegers : public ::testing::TestWithParam<IntegerParseCase> {};

TEST_P(ParsesIntegers, Table) {
    EXPECT_EQ(parseInteger(GetParam().text), GetParam().value) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParsesIntegers,
    ::testing::Values(IntegerParseCase{"42", 42}, IntegerParseCase{"-7", -7},
                      IntegerParseCase{"+7", 7}, IntegerParseCase{"007", 7},
                      IntegerParseCase{"9223372036854775807", INT64_MAX},
                      IntegerParseCase{"9223372036854775808", std::nullopt},
                      IntegerParseCase{"", std::nullopt}, IntegerParseCase{"+", std::nullopt},
                      IntegerParseCase{"+-1", std::nullopt}, IntegerParseCase{"12a", std::nullopt},
                      IntegerParseCase{" 12", std::nullopt}, IntegerParseCase{"12 ", std::nullopt},
                      IntegerParseCase{"1.0", std::nullopt},
                      IntegerParseCase{"1,000", std::nullopt}));

struct DoubleParseCase {
    const char* text;
    std::optional<double> value;
};

class ParsesDoubles : public ::testing::TestWithParam<DoubleParseCase> {};

TEST_P(ParsesDoubles, Table) {
    EXPECT_EQ(parseDouble(GetParam().text), GetParam().value) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParsesDoubles,
    ::testing::Values(DoubleParseCase{"1.5", 1.5}, DoubleParseCase{"-0.25", -0.25},
                      DoubleParseCase{"+2", 2.0}, DoubleParseCase{"1e3", 1000.0},
                      DoubleParseCase{".5", 0.5}, DoubleParseCase{"1,5", std::nullopt},
                      DoubleParseCase{"1.5x", std::nullopt}, DoubleParseCase{"", std::nullopt},
                      DoubleParseCase{"inf", std::nullopt},
                      DoubleParseCase{"-infinity", std::nullopt},
                      DoubleParseCase{"nan", std::nullopt}, DoubleParseCase{"1e400", std::nullopt},
                      DoubleParseCase{" 1", std::nullopt}));

// Puts the process under a German locale (C library, C++ global and ICU default), and back.
class GermanLocale {
public:
    GermanLocale()
        : savedIcu_(icu::Locale::getDefault()) {
        const char* current = std::setlocale(LC_ALL, nullptr);
        savedC_ = current != nullptr ? current : "C";
        // The C library locale may be missing on a build machine; ICU's always exists.
        if (std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr) {
            try {
                std::locale::global(std::locale("de_DE.UTF-8"));
                cxxSet_ = true;
            } catch (const std::runtime_error&) {
            }
        }
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale("de", "DE"), status);
    }
    ~GermanLocale() {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(savedIcu_, status);
        if (cxxSet_) {
            std::locale::global(std::locale::classic());
        }
        std::setlocale(LC_ALL, savedC_.c_str());
    }

private:
    icu::Locale savedIcu_;
    std::string savedC_;
    bool cxxSet_ = false;
};

TEST(NumberFormat, IsTheSameUnderAGermanLocale) {
    const GermanLocale german;
    EXPECT_EQ(formatFixed(1234.5, 2), "1234.50");
    EXPECT_EQ(formatShortest(0.75), "0.75");
    EXPECT_EQ(formatInteger(1234567), "1234567");
    EXPECT_EQ(parseDouble("1.5"), 1.5);
    EXPECT_EQ(parseDouble("1,5"), std::nullopt);
    EXPECT_EQ(parseInteger("1.000"), std::nullopt);
}

} // namespace
} // namespace orlune::text
