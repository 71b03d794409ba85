/*
 * Byte counts become short decimal texts: zero and counts below 1000 are handled apart, and larger
 * ones are scaled up through a unit table, rounded and trimmed. The sign is split off first and
 * put back at the end.
 */
#include "Core/Engines/ByteCountText.hpp"

#include "Core/Text/NumberFormat.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace orlune {
namespace {

struct Unit {
    std::string_view name;
    int decimals;
};

// The order matters: each unit is 1000 times the one before. EB is enough for any 64-bit count.
constexpr std::array kUnits{Unit{"KB", 0}, Unit{"MB", 1}, Unit{"GB", 2},
                            Unit{"TB", 2}, Unit{"PB", 2}, Unit{"EB", 2}};

// `value` with `decimals` places, trailing zeros and a bare point removed.
std::string trimmedFixed(double value, int decimals) {
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed, decimals);
    std::string out(buffer.data(), result.ptr);
    // Without this check, the zeros of a whole number would go too, turning "800" into "8".
    if (out.find('.') != std::string::npos) {
        while (out.back() == '0') {
            out.pop_back();
        }
        if (out.back() == '.') {
            out.pop_back();
        }
    }
    return out;
}

} // namespace

std::string byteCountFileText(std::int64_t bytes) {
    if (bytes == 0) {
        return "Zero KB";
    }
    const std::string sign = bytes < 0 ? "-" : "";
    // Negating as unsigned keeps the lowest int64 value from overflowing.
    const auto magnitude =
        bytes < 0 ? 0 - static_cast<std::uint64_t>(bytes) : static_cast<std::uint64_t>(bytes);
    if (magnitude < 1000) {
        return sign + text::formatUnsigned(magnitude) + (magnitude == 1 ? " byte" : " bytes");
    }
    double scaled = static_cast<double>(magnitude) / 1000.0;
    std::size_t unit = 0;
    // Move up a unit when the rounded text would reach 1000 of the current one.
    while (unit + 1 < kUnits.size()) {
        // Rounding uses the unit's own decimals: 999500 bytes is 999.5 KB, which would round to
        // 1000, so it becomes "1 MB".
        const double factor = std::pow(10.0, kUnits[unit].decimals);
        if (std::round(scaled * factor) / factor < 1000.0) {
            break;
        }
        scaled /= 1000.0;
        ++unit;
    }
    return sign + trimmedFixed(scaled, kUnits[unit].decimals) + " " +
           std::string(kUnits[unit].name);
}

} // namespace orlune
