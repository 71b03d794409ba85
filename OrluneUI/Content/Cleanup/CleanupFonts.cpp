#include "OrluneUI/Content/Cleanup/CleanupFonts.hpp"

#include "OrluneUI/Kit/OrluneFonts.hpp"

namespace orlune {

const QFont& CleanupFonts::title() {
    static const QFont font = OrluneFonts::sans(14, QFont::DemiBold, TextStyle::body);
    return font;
}

const QFont& CleanupFonts::detail() {
    static const QFont font = OrluneFonts::sans(12, QFont::Normal, TextStyle::body);
    return font;
}

const QFont& CleanupFonts::value() {
    static const QFont font = OrluneFonts::sans(13, QFont::Normal, TextStyle::body);
    return font;
}

} // namespace orlune
