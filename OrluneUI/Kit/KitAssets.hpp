#pragma once

#include <QString>

namespace orlune {

// Where the kit's fonts and symbol images lie. The kit reads only inside that folder; a missing
// folder leaves the system faces and no symbols, never a failure.
class KitAssets {
public:
    // What the lookup weighs, so that the order can be shown without touching the process.
    struct Places {
        // $ORLUNE_KIT_ASSETS; empty when unset.
        QString overridden;
        // The folder of the running program.
        QString programFolder;
        // The program's own folder when it is a build tree (it holds the build's marker, see
        // BundledRuntimeFolder), else empty; and the tree's assets the build reads.
        QString buildFolder;
        QString buildAssets;
        // Where `cmake --install` puts the assets, relative to the folder of the programs.
        QString installedFromPrograms;
    };

    // In this order: the override when set; the tree's assets for a program that runs from its
    // build folder; else the installed folder beside the program's prefix, wherever that prefix
    // was installed (DESTDIR, /usr, /usr/local, /opt). An installed program never reads the
    // build tree, even where one is left on the machine.
    static QString resolve(const Places& places);
    // The places of this process.
    static Places places();

    static QString directory();
    static QString fontsDirectory();
    static QString symbolsDirectory();
};

} // namespace orlune
