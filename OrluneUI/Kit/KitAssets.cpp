#include "OrluneUI/Kit/KitAssets.hpp"

#include <QDir>

namespace orlune {

QString KitAssets::directory() {
    const QString overridden = qEnvironmentVariable("ORLUNE_KIT_ASSETS");
    if (!overridden.isEmpty()) {
        return overridden;
    }
    return QStringLiteral(ORLUNE_KIT_ASSETS_DIR);
}

QString KitAssets::fontsDirectory() {
    return QDir(directory()).filePath(QStringLiteral("fonts"));
}

QString KitAssets::symbolsDirectory() {
    return QDir(directory()).filePath(QStringLiteral("symbols"));
}

} // namespace orlune
