#pragma once

#include <QFont>

namespace orlune {

// Weights of symbol glyphs. A symbol is drawn from the Phosphor style that matches its weight
// (OrluneSymbols): medium from the regular outlines, semibold and bold from the bold ones.
struct OrluneIconWeight {
    static constexpr QFont::Weight medium = QFont::Medium;
    static constexpr QFont::Weight standard = QFont::DemiBold;
    static constexpr QFont::Weight strong = QFont::Bold;
};

} // namespace orlune
