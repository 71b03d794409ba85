#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orlune {

// A 128-bit identifier. Text form: canonical 36 characters, upper case.
class Uuid {
public:
    using Bytes = std::array<std::uint8_t, 16>;

    // The nil UUID (all zero).
    constexpr Uuid() = default;
    constexpr explicit Uuid(const Bytes& bytes)
        : bytes_(bytes) {}

    // A random version-4 UUID from the kernel's secure random source.
    static Uuid random();

    // Strict parse: exactly 8-4-4-4-12 hexadecimal digits with hyphens, either case.
    static std::optional<Uuid> parse(std::string_view text);

    // "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"
    std::string uuidString() const;

    const Bytes& bytes() const { return bytes_; }
    bool isNil() const { return *this == Uuid(); }

    auto operator<=>(const Uuid&) const = default;

private:
    Bytes bytes_{};
};

} // namespace orlune

template <>
struct std::hash<orlune::Uuid> {
    std::size_t operator()(const orlune::Uuid& id) const noexcept;
};
