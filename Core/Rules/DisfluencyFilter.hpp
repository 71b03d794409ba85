#pragma once

#include <memory>
#include <set>
#include <string>
#include <string_view>

namespace orlune {

// Removes hesitation sounds ("um", "uh") and, optionally, collapses stuttered repeats of a
// word ("I I think"), line by line. Pure; may run on any thread.
class DisfluencyFilter {
public:
    using WordSet = std::set<std::string, std::less<>>;

    // `fillers` are lower-case keys removed wherever they stand.
    DisfluencyFilter(WordSet fillers, bool collapseRepeats);

    // The shared default filler set ("um", "umm", "uh", … "uh-huh").
    static const WordSet& defaultFillers();

    const WordSet& fillers() const { return *fillers_; }
    bool collapseRepeats() const { return collapseRepeats_; }

    // The text without fillers and, when switched on, without stutters. Line breaks survive;
    // each line's words are joined by single spaces.
    std::string filter(std::string_view text) const;

private:
    std::string filterLine(std::string_view line) const;

    std::shared_ptr<const WordSet> fillers_;
    bool collapseRepeats_;
};

} // namespace orlune
