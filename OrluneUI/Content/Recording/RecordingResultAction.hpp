#pragma once

#include "Core/Base/RawEnum.hpp"

#include <array>
#include <string_view>
#include <utility>

namespace orlune {

// The three actions offered under a finished recording, in this order. Raw values are exact
// and case-sensitive.
enum class RecordingResultAction {
    copy,
    dictateAgain,
    done,
};

template <>
struct EnumTable<RecordingResultAction> {
    static constexpr std::array cases{
        std::pair{RecordingResultAction::copy, std::string_view("copy")},
        std::pair{RecordingResultAction::dictateAgain, std::string_view("dictateAgain")},
        std::pair{RecordingResultAction::done, std::string_view("done")},
    };
};

constexpr std::string_view title(RecordingResultAction action) {
    switch (action) {
    case RecordingResultAction::copy:
        return "Copy";
    case RecordingResultAction::dictateAgain:
        return "Dictate again";
    case RecordingResultAction::done:
        return "Done";
    }
    return {};
}

constexpr std::string_view systemImage(RecordingResultAction action) {
    switch (action) {
    case RecordingResultAction::copy:
        return "doc.on.doc";
    case RecordingResultAction::dictateAgain:
        return "mic.fill";
    case RecordingResultAction::done:
        return "checkmark";
    }
    return {};
}

} // namespace orlune

template <>
struct std::hash<orlune::RecordingResultAction> {
    std::size_t operator()(orlune::RecordingResultAction action) const noexcept {
        return std::hash<std::string_view>{}(orlune::rawValue(action));
    }
};
