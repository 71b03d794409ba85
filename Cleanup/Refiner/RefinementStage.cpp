#include "Cleanup/Refiner/RefinementStage.hpp"

namespace orlune {

Task<RefinementStage::NamedText> RefinementStage::applyNamed(std::string text, StylePreset style) {
    std::string produced = co_await apply(std::move(text), std::move(style));
    NamedText result{std::move(produced), name()};
    co_return result;
}

} // namespace orlune
