#pragma once

#include <optional>
#include <string>

namespace orlune {

// The state of a downloadable model (a speech model or the local rewrite model) for display:
// name, status and the size to show before downloading, with the short and long texts the
// settings, model cards, HUD and notices show. A plain value.
struct ModelAvailability {
    // What a model manager is doing.
    class Lifecycle {
    public:
        enum class Kind { downloading, failed, idle, loading, ready };

        static Lifecycle downloading(std::optional<double> progress) {
            return Lifecycle(Kind::downloading, progress, {});
        }
        static Lifecycle failed(std::string reason) {
            return Lifecycle(Kind::failed, std::nullopt, std::move(reason));
        }
        static Lifecycle idle() { return Lifecycle(Kind::idle, std::nullopt, {}); }
        static Lifecycle loading() { return Lifecycle(Kind::loading, std::nullopt, {}); }
        static Lifecycle ready() { return Lifecycle(Kind::ready, std::nullopt, {}); }

        Kind kind() const { return kind_; }
        // The download progress of `downloading`; absent while unknown and for other cases.
        const std::optional<double>& progress() const { return progress_; }
        // The reason of `failed`; empty for other cases.
        const std::string& reason() const { return reason_; }

        bool operator==(const Lifecycle&) const = default;

    private:
        Lifecycle(Kind kind, std::optional<double> progress, std::string reason)
            : kind_(kind)
            , progress_(progress)
            , reason_(std::move(reason)) {}
        Kind kind_;
        std::optional<double> progress_;
        std::string reason_;
    };

    class Status {
    public:
        enum class Kind {
            downloading,
            failed,
            needsRepair,
            unavailable,
            ready,
            notDownloaded,
            loading
        };

        // `progress` is a fraction 0...1, absent while unknown.
        static Status downloading(std::optional<double> progress) {
            return Status(Kind::downloading, progress, {});
        }
        static Status failed(std::string reason) {
            return Status(Kind::failed, std::nullopt, std::move(reason));
        }
        static Status needsRepair(std::string reason) {
            return Status(Kind::needsRepair, std::nullopt, std::move(reason));
        }
        static Status unavailable(std::string reason) {
            return Status(Kind::unavailable, std::nullopt, std::move(reason));
        }
        static Status ready() { return Status(Kind::ready, std::nullopt, {}); }
        static Status notDownloaded() { return Status(Kind::notDownloaded, std::nullopt, {}); }
        static Status loading() { return Status(Kind::loading, std::nullopt, {}); }

        // What a manager reports as a status: unsupported is `unavailable` with the given reason
        // whatever the lifecycle; an idle model is `ready` when installed, else `notDownloaded`.
        static Status fromLifecycle(const Lifecycle& lifecycle, bool isSupported, bool isInstalled,
                                    std::string unavailableReason);

        Kind kind() const { return kind_; }
        // The progress of `downloading`; absent while unknown and for every other case.
        const std::optional<double>& progress() const { return progress_; }
        // The reason of `failed`, `needsRepair` and `unavailable`; empty for the others.
        const std::string& reason() const { return reason_; }

        // Same case and equal payloads (progress compared numerically).
        bool operator==(const Status&) const = default;

    private:
        Status(Kind kind, std::optional<double> progress, std::string reason)
            : kind_(kind)
            , progress_(progress)
            , reason_(std::move(reason)) {}
        Kind kind_;
        std::optional<double> progress_;
        std::string reason_;
    };

    // The model's display name.
    std::string name;
    Status status;
    // The size to show before downloading.
    std::optional<std::string> downloadSizeText;

    // "Ready", "Downloading… 42%", "Not downloaded · 800 MB", ...
    std::string statusLabel() const;
    // The name and the status: "Moonshine v2 Medium — downloading… 42%", ...
    std::string summaryLine() const;
    // "42%" while downloading with a known progress; absent otherwise.
    std::optional<std::string> progressText() const;
    // The known download progress clamped to 0...1; absent otherwise.
    std::optional<double> progress() const;
    bool isReady() const;
    // Downloading (with or without a progress) or loading.
    bool isBusy() const;
    // Failed, needs repair or not downloaded; never when unavailable.
    bool canDownload() const;
    // The reason of failed, needs repair and unavailable; absent otherwise.
    std::optional<std::string> reason() const;

    // The whole percent of a progress: 0 for 0 or less, capped at 100, halves away from zero.
    // A non-finite progress shows 0 (NaN) or 100 (infinity).
    static int percent(double progress);

    bool operator==(const ModelAvailability&) const = default;
};

} // namespace orlune
