#include "OrluneSpeech/Moonshine/MoonshineTranscriptLines.hpp"

namespace orlune {

void MoonshineTranscriptLines::record(std::uint64_t lineID, std::string text) {
    if (!values_.contains(lineID)) {
        order_.push_back(lineID);
    }
    values_[lineID] = std::move(text);
}

std::string MoonshineTranscriptLines::text() const {
    std::string joined;
    for (const std::uint64_t id : order_) {
        const std::string& value = values_.at(id);
        if (value.empty()) {
            continue;
        }
        if (!joined.empty()) {
            joined += ' ';
        }
        joined += value;
    }
    return joined;
}

} // namespace orlune
