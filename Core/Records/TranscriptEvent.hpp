#pragma once

#include <string>

namespace orlune {

// What a transcriber emits while it listens. A plain value; equality by case and payload.
class TranscriptEvent {
public:
    // `volatile_` carries a trailing underscore because `volatile` is a keyword.
    enum class Kind {
        // Provisional text of the utterance in progress; a later event replaces it.
        volatile_,
        // Text that will not change any more.
        finalized,
        // The run was interrupted; the text heard so far.
        interrupted,
        // Working on recorded audio, no text yet.
        transcribing,
    };

    static TranscriptEvent volatile_(std::string text) {
        return {Kind::volatile_, std::move(text)};
    }
    static TranscriptEvent finalized(std::string text) {
        return {Kind::finalized, std::move(text)};
    }
    static TranscriptEvent interrupted(std::string text) {
        return {Kind::interrupted, std::move(text)};
    }
    static TranscriptEvent transcribing() { return {Kind::transcribing, {}}; }

    Kind kind() const { return kind_; }
    // The payload; empty for `transcribing`.
    const std::string& text() const { return text_; }
    // True for `finalized` and `interrupted`.
    bool isFinal() const { return kind_ == Kind::finalized || kind_ == Kind::interrupted; }
    bool isInterrupted() const { return kind_ == Kind::interrupted; }

    bool operator==(const TranscriptEvent&) const = default;

private:
    TranscriptEvent(Kind kind, std::string text)
        : kind_(kind)
        , text_(std::move(text)) {}
    Kind kind_;
    std::string text_;
};

} // namespace orlune
