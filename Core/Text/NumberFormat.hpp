#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orlune::text {

// Locale-independent numbers for user-facing texts: ASCII digits, "." as the decimal point,
// no grouping. Never printf or iostreams.

std::string formatInteger(std::int64_t v);
std::string formatUnsigned(std::uint64_t v);
// Fixed number of decimals, rounded half away from zero ("1.5" for 1.45 with 1 decimal is
// not guaranteed: the nearest double rules). Non-finite values give "0".
std::string formatFixed(double v, int decimals);
// Shortest text that reads back as the same double ("1e+21" style for large magnitudes).
// Non-finite values give "0".
std::string formatShortest(double v);

// Parsing that ignores the locale and rejects surrounding space, trailing garbage, values out of
// range and non-finite values. One leading "+" or "-" is accepted.
std::optional<std::int64_t> parseInteger(std::string_view s);
std::optional<double> parseDouble(std::string_view s);

} // namespace orlune::text
