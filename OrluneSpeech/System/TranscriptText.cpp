#include "OrluneSpeech/System/TranscriptText.hpp"

namespace orlune {

std::string TranscriptText::joined(std::string_view committed, std::string_view piece) {
    if (committed.empty()) {
        return std::string(piece);
    }
    if (piece.empty()) {
        return std::string(committed);
    }
    std::string result(committed);
    const bool attaches = committed.back() == ' ' || piece.front() == ' ' ||
                          attachingPunctuation.find(piece.front()) != std::string_view::npos;
    if (!attaches) {
        result += ' ';
    }
    result += piece;
    return result;
}

} // namespace orlune
