#include "Orlune_Vesk/Panes/History/Detail/DictationDetailContent.hpp"

#include "Core/Formatting/OrluneDateFormat.hpp"

namespace orlune {

std::string_view rawValue(DictationDetailMode mode) {
    switch (mode) {
    case DictationDetailMode::polished:
        return "Polished";
    case DictationDetailMode::spoken:
        return "Spoken";
    case DictationDetailMode::diff:
        return "Diff";
    }
    return "Polished";
}

std::optional<DictationDetailMode> dictationDetailModeFromRaw(std::string_view raw) {
    for (const DictationDetailMode mode : kAllDictationDetailModes) {
        if (rawValue(mode) == raw) {
            return mode;
        }
    }
    return std::nullopt;
}

bool DictationDetailContent::hasRewrite(const Dictation& dictation) {
    return dictation.rewriteChanged();
}

DictationDetailMode DictationDetailContent::initialMode(const Dictation& dictation) {
    return hasRewrite(dictation) ? DictationDetailMode::diff : DictationDetailMode::polished;
}

std::string DictationDetailContent::title(const Dictation& dictation) {
    return dictation.title.value_or(std::string());
}

std::string DictationDetailContent::titlePlaceholder(const Dictation& dictation) {
    std::string shown = dictation.libraryItem().displayTitle();
    if (shown == "Untitled") {
        return std::string(kAddTitlePlaceholder);
    }
    return shown;
}

const std::string& DictationDetailContent::polishedText(const Dictation& dictation) {
    return dictation.cleanedText ? *dictation.cleanedText : dictation.rawText;
}

std::string DictationDetailContent::metaLine(const Dictation& dictation, Date now) {
    std::string line = OrluneDateFormat::absolute(dictation.createdAt, now);
    const std::string stats = dictation.speechStatsText();
    if (!stats.empty()) {
        line += " \u00B7 ";
        line += stats;
    }
    return line;
}

bool DictationDetailContent::usesSpokenWords(const Dictation& dictation) {
    return dictation.rewriteDecision == RewriteDecision::reverted;
}

} // namespace orlune
