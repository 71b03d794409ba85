#include "Core/Insertion/StoragePreflight.hpp"

#include "Core/Text/CaseMapping.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace orlune {

namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    if (__builtin_add_overflow(a, b, &out)) {
        return b > 0 ? kMax : kMin;
    }
    return out;
}

std::int64_t saturatingSubtract(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    if (__builtin_sub_overflow(a, b, &out)) {
        return b < 0 ? kMax : kMin;
    }
    return out;
}

// As printf's "%.*f" in the C locale (ties to even), whatever the process locale.
std::string fixedPoint(double value, int decimals) {
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed, decimals);
    return std::string(buffer.data(), result.ptr);
}

} // namespace

std::optional<std::string> StoragePreflight::Result::message() const {
    const auto* refusal = std::get_if<Insufficient>(&value_);
    if (refusal == nullptr) {
        return std::nullopt;
    }
    return "Need " + byteText(refusal->requiredBytes) + " free to download this model — you have " +
           byteText(refusal->availableBytes) + ". Free up ~" + byteText(refusal->shortfallBytes) +
           " and retry.";
}

StoragePreflight::Result StoragePreflight::check(std::int64_t availableBytes,
                                                 std::int64_t requiredBytes,
                                                 std::int64_t marginBytes) {
    if (requiredBytes < 1) {
        return Result::sufficient(availableBytes);
    }
    const std::int64_t needed =
        saturatingAdd(requiredBytes, std::max<std::int64_t>(marginBytes, 0));
    if (availableBytes >= needed) {
        return Result::sufficient(availableBytes);
    }
    return Result::insufficient(availableBytes, requiredBytes,
                                saturatingSubtract(needed, availableBytes));
}

std::optional<std::int64_t> StoragePreflight::estimatedBytes(std::string_view label) {
    const std::string lower = text::lowercased(label);
    std::size_t start = 0;
    while (start < lower.size() &&
           (lower[start] == '~' || lower[start] == ' ' || lower[start] == '\t')) {
        ++start;
    }
    if (start < lower.size() && lower[start] == '+') {
        ++start;
    }
    const char* first = lower.data() + start;
    const char* last = lower.data() + lower.size();
    double number = 0;
    // from_chars ignores the locale; "inf" and "nan" parse but are refused below.
    const auto [end, error] = std::from_chars(first, last, number, std::chars_format::general);
    if (error != std::errc() || !std::isfinite(number) || !(number > 0)) {
        return std::nullopt;
    }
    const std::string_view rest(end, static_cast<std::size_t>(last - end));
    double unit = 1e9;
    if (rest.find("gb") != std::string_view::npos) {
        unit = 1e9;
    } else if (rest.find("mb") != std::string_view::npos) {
        unit = 1e6;
    } else if (rest.find("kb") != std::string_view::npos) {
        unit = 1e3;
    }
    const double bytes = std::trunc(number * unit);
    // 2^63 is exactly representable; anything at or above it does not fit.
    if (!(bytes < 9223372036854775808.0)) {
        return kMax;
    }
    return static_cast<std::int64_t>(bytes);
}

std::string StoragePreflight::byteText(std::int64_t bytes) {
    if (bytes >= 1'000'000'000) {
        return fixedPoint(static_cast<double>(bytes) / 1e9, 1) + " GB";
    }
    if (bytes >= 1'000'000) {
        return fixedPoint(static_cast<double>(bytes) / 1e6, 0) + " MB";
    }
    const double kilobytes = static_cast<double>(std::max<std::int64_t>(bytes, 0)) / 1000.0;
    return fixedPoint(std::max(kilobytes, 1.0), 0) + " KB";
}

} // namespace orlune
