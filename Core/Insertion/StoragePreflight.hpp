#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace orlune {

// Whether a model download fits on the disk, with a fixed safety margin, and the words of the
// refusal. Pure and locale-independent; any thread; never throws.
class StoragePreflight {
public:
    struct Sufficient {
        std::int64_t availableBytes = 0;
        bool operator==(const Sufficient&) const = default;
    };
    struct Insufficient {
        std::int64_t availableBytes = 0;
        // The download alone, without the margin.
        std::int64_t requiredBytes = 0;
        // Download plus margin, less what is available.
        std::int64_t shortfallBytes = 0;
        bool operator==(const Insufficient&) const = default;
    };

    class Result {
    public:
        static Result sufficient(std::int64_t availableBytes) {
            return Result(Sufficient{availableBytes});
        }
        static Result insufficient(std::int64_t availableBytes, std::int64_t requiredBytes,
                                   std::int64_t shortfallBytes) {
            return Result(Insufficient{availableBytes, requiredBytes, shortfallBytes});
        }

        bool isSufficient() const { return std::holds_alternative<Sufficient>(value_); }
        const std::variant<Sufficient, Insufficient>& value() const { return value_; }
        // Nothing when sufficient; otherwise "Need … free to download this model — you have ….
        // Free up ~… and retry."
        std::optional<std::string> message() const;

        bool operator==(const Result&) const = default;

    private:
        explicit Result(std::variant<Sufficient, Insufficient> value)
            : value_(value) {}
        std::variant<Sufficient, Insufficient> value_;
    };

    // 300 MB, decimal.
    static constexpr std::int64_t defaultMarginBytes = 300'000'000;

    StoragePreflight() = delete;

    // Sufficient when nothing is required or `availableBytes` covers the download plus the
    // margin (a negative margin counts as 0). The sums saturate instead of overflowing.
    static Result check(std::int64_t availableBytes, std::int64_t requiredBytes,
                        std::int64_t marginBytes = defaultMarginBytes);

    // The byte count of a size label such as "~850 MB" or "1.2 GB" (a bare number means GB);
    // nothing without a positive finite number at its start. A product beyond the 64-bit range
    // saturates.
    static std::optional<std::int64_t> estimatedBytes(std::string_view label);

    // "1.0 GB", "850 MB" or "2 KB" (never below 1 KB), decimal units, "." as the point.
    static std::string byteText(std::int64_t bytes);
};

} // namespace orlune
