#pragma once

#include <QString>

namespace orlune {

// Where the kit's fonts and symbol images lie: $ORLUNE_KIT_ASSETS when set, else the folder
// scripts/install-kit-assets filled at build time. The kit reads only inside it.
class KitAssets {
public:
    static QString directory();
    static QString fontsDirectory();
    static QString symbolsDirectory();
};

} // namespace orlune
