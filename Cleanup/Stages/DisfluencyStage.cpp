/*
 * Filters the text while apply is being called and returns a task that merely delivers the
 * finished string, whatever the style.
 */
#include "Cleanup/Stages/DisfluencyStage.hpp"

#include "Cleanup/Stages/ReadyText.hpp"

namespace orlune {

DisfluencyStage::DisfluencyStage(DisfluencyFilter filter, std::string name)
    : name_(std::move(name))
    , filter_(std::move(filter)) {}

Task<std::string> DisfluencyStage::apply(std::string text, StylePreset style) {
    (void)style;
    return readyText(filter_.filter(text));
}

} // namespace orlune
