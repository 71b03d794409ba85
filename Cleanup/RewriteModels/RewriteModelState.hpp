#pragma once

#include <optional>
#include <string>

namespace orlune {

// The lifecycle state of the on-device rewrite model; the manager starts in `idle`.
class RewriteModelState {
public:
    enum class Kind { idle, downloading, loading, ready, failed };

    static RewriteModelState idle() { return {Kind::idle, std::nullopt, {}}; }
    // `progress` is a fraction 0...1; absent while not yet known.
    static RewriteModelState downloading(std::optional<double> progress) {
        return {Kind::downloading, progress, {}};
    }
    static RewriteModelState loading() { return {Kind::loading, std::nullopt, {}}; }
    static RewriteModelState ready() { return {Kind::ready, std::nullopt, {}}; }
    // `message` is the failure text shown to the user.
    static RewriteModelState failed(std::string message) {
        return {Kind::failed, std::nullopt, std::move(message)};
    }

    Kind kind() const { return kind_; }
    // The download progress of `downloading`; absent otherwise or when unknown.
    const std::optional<double>& progress() const { return progress_; }
    // The failure text of `failed`; empty otherwise.
    const std::string& failureMessage() const { return message_; }

    bool operator==(const RewriteModelState&) const = default;

private:
    RewriteModelState(Kind kind, std::optional<double> progress, std::string message)
        : kind_(kind)
        , progress_(progress)
        , message_(std::move(message)) {}
    Kind kind_;
    std::optional<double> progress_;
    std::string message_;
};

} // namespace orlune
