#pragma once

#include "Core/Base/Date.hpp"
#include "Core/Records/Dictation.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace orlune {

// The transcript modes of the detail sheet, in picker order.
enum class DictationDetailMode {
    // The cleaned text, or the raw text when there is none.
    polished,
    // The raw text.
    spoken,
    // A word diff from the raw text to the cleaned text.
    diff,
};

inline constexpr std::array<DictationDetailMode, 3> kAllDictationDetailModes{
    DictationDetailMode::polished, DictationDetailMode::spoken, DictationDetailMode::diff};

// "Polished", "Spoken", "Diff": also the picker's labels.
std::string_view rawValue(DictationDetailMode mode);
// Exact and case-sensitive; none for any other text.
std::optional<DictationDetailMode> dictationDetailModeFromRaw(std::string_view raw);

// What the detail sheet shows of one dictation, without widgets. Pure.
struct DictationDetailContent {
    DictationDetailContent() = delete;

    static constexpr std::string_view kAddTitlePlaceholder = "Add a title";

    // A cleaned text that differs from the raw text: the picker and the decision row show.
    static bool hasRewrite(const Dictation& dictation);
    // Diff when the dictation has a rewrite, else polished.
    static DictationDetailMode initialMode(const Dictation& dictation);
    // The title field's text: the stored title, or empty.
    static std::string title(const Dictation& dictation);
    // The display title, except that "Untitled" asks for one.
    static std::string titlePlaceholder(const Dictation& dictation);
    // The text of the polished mode, whatever the decision: cleaned, else raw.
    static const std::string& polishedText(const Dictation& dictation);
    // The date seen from `now`, then " · " and the speech statistics when there are any.
    static std::string metaLine(const Dictation& dictation, Date now);
    // "Use my words" was chosen.
    static bool usesSpokenWords(const Dictation& dictation);
};

} // namespace orlune
