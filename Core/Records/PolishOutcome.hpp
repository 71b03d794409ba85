#pragma once

#include <string>

namespace orlune {

// How a generative polishing stage ended. Equality: same case and, for `rejected` and `failed`,
// the same reason.
class PolishOutcome {
public:
    enum class Kind {
        // The generated text was refused; the reason says why.
        rejected,
        // The engine did not run or did not answer; the reason says why.
        failed,
        // The polished text differs from its input.
        changed,
        // The engine ran and left the text as it was.
        unchanged,
    };

    static PolishOutcome rejected(std::string reason) {
        return {Kind::rejected, std::move(reason)};
    }
    static PolishOutcome failed(std::string reason) { return {Kind::failed, std::move(reason)}; }
    static PolishOutcome changed() { return {Kind::changed, {}}; }
    static PolishOutcome unchanged() { return {Kind::unchanged, {}}; }

    Kind kind() const { return kind_; }
    // The reason of `rejected` and `failed`; empty otherwise.
    const std::string& reason() const { return reason_; }

    bool operator==(const PolishOutcome&) const = default;

private:
    PolishOutcome(Kind kind, std::string reason)
        : kind_(kind)
        , reason_(std::move(reason)) {}
    Kind kind_;
    std::string reason_;
};

} // namespace orlune
