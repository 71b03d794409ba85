#pragma once

#include <chrono>
#include <compare>
#include <cstdint>
#include <functional>

namespace orlune {

// A signed time span with attosecond resolution (128 bits), the library's stored duration.
// Its JSON form is [upper 64 bits as int64, lower 64 bits as uint64] (Core/Json/JsonCoding.hpp).
class Duration {
public:
    using Attoseconds = __int128;
    static constexpr Attoseconds kAttosecondsPerSecond = 1'000'000'000'000'000'000;

    constexpr Duration() = default;

    static constexpr Duration fromAttoseconds(Attoseconds a) { return Duration(a); }
    static constexpr Duration seconds(std::int64_t s) {
        return Duration(s * kAttosecondsPerSecond);
    }
    static constexpr Duration milliseconds(std::int64_t ms) {
        return Duration(static_cast<Attoseconds>(ms) * 1'000'000'000'000'000);
    }
    // Whole seconds plus an attosecond remainder (the stored column pair).
    static constexpr Duration fromComponents(std::int64_t seconds, std::int64_t attoseconds) {
        return Duration(static_cast<Attoseconds>(seconds) * kAttosecondsPerSecond + attoseconds);
    }
    // Nearest attosecond to `s` seconds; non-finite input gives zero, out-of-range saturates.
    static Duration fromSeconds(double s);
    template <class Rep, class Period>
    static constexpr Duration from(std::chrono::duration<Rep, Period> d) {
        return Duration(static_cast<Attoseconds>(
                            std::chrono::duration_cast<std::chrono::nanoseconds>(d).count()) *
                        1'000'000'000);
    }

    // From the JSON pair: the upper half is signed, the lower unsigned.
    static constexpr Duration fromHighLow(std::int64_t high, std::uint64_t low) {
        const auto u =
            (static_cast<unsigned __int128>(static_cast<std::uint64_t>(high)) << 64) | low;
        return Duration(static_cast<Attoseconds>(u));
    }
    constexpr std::int64_t high() const {
        return static_cast<std::int64_t>(static_cast<unsigned __int128>(atto_) >> 64);
    }
    constexpr std::uint64_t low() const {
        return static_cast<std::uint64_t>(static_cast<unsigned __int128>(atto_));
    }

    constexpr Attoseconds attoseconds() const { return atto_; }
    // Whole seconds, truncated toward zero; the remainder carries the sign of the whole.
    constexpr std::int64_t secondsComponent() const {
        return static_cast<std::int64_t>(atto_ / kAttosecondsPerSecond);
    }
    constexpr std::int64_t attosecondsComponent() const {
        return static_cast<std::int64_t>(atto_ % kAttosecondsPerSecond);
    }
    // Whole seconds plus the attosecond remainder divided by 10^18.
    constexpr double toSeconds() const {
        return static_cast<double>(secondsComponent()) +
               static_cast<double>(attosecondsComponent()) / 1e18;
    }
    std::chrono::nanoseconds toNanoseconds() const {
        return std::chrono::nanoseconds(static_cast<std::int64_t>(atto_ / 1'000'000'000));
    }

    constexpr Duration operator+(Duration o) const { return Duration(atto_ + o.atto_); }
    constexpr Duration operator-(Duration o) const { return Duration(atto_ - o.atto_); }
    constexpr Duration operator-() const { return Duration(-atto_); }
    constexpr Duration& operator+=(Duration o) {
        atto_ += o.atto_;
        return *this;
    }
    constexpr auto operator<=>(const Duration&) const = default;

private:
    constexpr explicit Duration(Attoseconds a)
        : atto_(a) {}
    Attoseconds atto_ = 0;
};

} // namespace orlune

template <>
struct std::hash<orlune::Duration> {
    std::size_t operator()(const orlune::Duration& d) const noexcept {
        return std::hash<std::uint64_t>{}(d.low() ^ static_cast<std::uint64_t>(d.high()) * 31);
    }
};
