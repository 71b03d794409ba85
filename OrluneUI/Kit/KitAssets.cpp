#include "OrluneUI/Kit/KitAssets.hpp"

#include "Core/Paths/BundledRuntimeFolder.hpp"

#include <QDir>
#include <QFileInfo>
#include <filesystem>
#include <system_error>

namespace orlune {
namespace {

// The kernel's own answer, already free of links; works before any QCoreApplication exists.
QString runningProgramFolder() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return {};
    }
    return QString::fromStdString(program.parent_path().string());
}

// Both sides free of links and "..", so a build folder reached through a link still matches.
bool sameFolder(const QString& a, const QString& b) {
    if (a.isEmpty() || b.isEmpty()) {
        return false;
    }
    const QString canonicalA = QFileInfo(a).canonicalFilePath();
    const QString canonicalB = QFileInfo(b).canonicalFilePath();
    return !canonicalA.isEmpty() && canonicalA == canonicalB;
}

} // namespace

QString KitAssets::resolve(const Places& places) {
    if (!places.overridden.isEmpty()) {
        return places.overridden;
    }
    // Without its own folder (no /proc) the program cannot place itself; the current folder
    // is no answer, since whoever starts the program chooses it.
    if (places.programFolder.isEmpty() || sameFolder(places.programFolder, places.buildFolder)) {
        return places.buildAssets;
    }
    return QDir::cleanPath(QDir(places.programFolder).filePath(places.installedFromPrograms));
}

KitAssets::Places KitAssets::places() {
    static const QString programFolder = runningProgramFolder();
    // A build tree is told by its marker (the rule of the bundled runtimes), so no build folder
    // is compiled into an installed program.
    static const bool inBuildTree = BundledRuntimeFolder::places().inBuildTree;
    return Places{
        .overridden = qEnvironmentVariable("ORLUNE_KIT_ASSETS"),
        .programFolder = programFolder,
        .buildFolder = inBuildTree ? programFolder : QString(),
        .buildAssets = QStringLiteral(ORLUNE_KIT_ASSETS_DIR),
        .installedFromPrograms = QStringLiteral(ORLUNE_KIT_ASSETS_FROM_BINDIR),
    };
}

QString KitAssets::directory() {
    return resolve(places());
}

QString KitAssets::fontsDirectory() {
    return QDir(directory()).filePath(QStringLiteral("fonts"));
}

QString KitAssets::symbolsDirectory() {
    return QDir(directory()).filePath(QStringLiteral("symbols"));
}

} // namespace orlune
