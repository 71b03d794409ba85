#include "OrluneUI/Kit/KitColor.hpp"

#include <algorithm>
#include <cmath>

namespace orlune {

QColor KitColor::resolve(Appearance appearance) const {
    const RgbComponents& c = components(appearance);
    return QColor::fromRgbF(static_cast<float>(c.red), static_cast<float>(c.green),
                            static_cast<float>(c.blue), 1.0f);
}

QColor KitColor::resolve(Appearance appearance, double opacity) const {
    QColor color = resolve(appearance);
    // A NaN opacity draws nothing rather than reaching the paint engine.
    const double alpha = std::isnan(opacity) ? 0.0 : std::clamp(opacity, 0.0, 1.0);
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

QString KitColor::hex(Appearance appearance) const {
    return resolve(appearance).name(QColor::HexRgb).toUpper();
}

} // namespace orlune
