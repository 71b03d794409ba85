#pragma once

#include <optional>
#include <string>

namespace orlune {

// The preparation state of the system speech engine's assets. A plain value; equal when the
// case and its payload are equal.
class SystemSpeechAssetState {
public:
    enum class Kind { idle, downloading, ready, failed };

    // Nothing prepared yet in this process.
    static SystemSpeechAssetState idle() { return {Kind::idle, std::nullopt, {}}; }
    // Assets are being installed; the fraction done (above 0, up to 1), or none while unknown.
    static SystemSpeechAssetState downloading(std::optional<double> progress) {
        return {Kind::downloading, progress, {}};
    }
    // The assets of the last prepared locale are installed.
    static SystemSpeechAssetState ready() { return {Kind::ready, std::nullopt, {}}; }
    // The last preparation failed; `message` is for the user.
    static SystemSpeechAssetState failed(std::string message) {
        return {Kind::failed, std::nullopt, std::move(message)};
    }

    Kind kind() const { return kind_; }
    const std::optional<double>& progress() const { return progress_; }
    // The text of `failed`; empty otherwise.
    const std::string& message() const { return message_; }

    bool operator==(const SystemSpeechAssetState&) const = default;

private:
    SystemSpeechAssetState(Kind kind, std::optional<double> progress, std::string message)
        : kind_(kind)
        , progress_(progress)
        , message_(std::move(message)) {}
    Kind kind_;
    std::optional<double> progress_;
    std::string message_;
};

} // namespace orlune
