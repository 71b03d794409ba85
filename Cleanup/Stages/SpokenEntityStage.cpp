/*
 * Formats the text synchronously in apply and passes the result on as a ready task, with the style
 * left unused.
 */
#include "Cleanup/Stages/SpokenEntityStage.hpp"

#include "Cleanup/Stages/ReadyText.hpp"

namespace orlune {

SpokenEntityStage::SpokenEntityStage(SpokenEntityFormatter formatter, std::string name)
    : name_(std::move(name))
    , formatter_(std::move(formatter)) {}

Task<std::string> SpokenEntityStage::apply(std::string text, StylePreset style) {
    (void)style;
    return readyText(formatter_.format(text));
}

} // namespace orlune
