#include "tests/Packaging/Install/InstalledTree.hpp"

#include "tests/Support/Process/RunShell.hpp"

#include <fstream>

namespace orlune::packagingtest {

std::filesystem::path root() {
    return ORLUNE_INSTALLED_TREE;
}

std::filesystem::path installed(const std::filesystem::path& relative) {
    return root() / relative;
}

std::filesystem::path desktopEntry() {
    return installed("usr/share/applications/dev.eriverizav.ori.desktop");
}

std::filesystem::path metainfo() {
    return installed("usr/share/metainfo/dev.eriverizav.ori.metainfo.xml");
}

std::map<std::string, std::string> readDesktopEntry(const std::filesystem::path& file,
                                                    const std::string& group) {
    std::map<std::string, std::string> keys;
    std::ifstream in(file);
    bool inGroup = false;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line.starts_with('#')) {
            continue;
        }
        if (line.starts_with('[')) {
            inGroup = line == "[" + group + "]";
            continue;
        }
        const std::size_t equals = line.find('=');
        if (inGroup && equals != std::string::npos) {
            keys.emplace(line.substr(0, equals), line.substr(equals + 1));
        }
    }
    return keys;
}

bool hasProgram(const std::string& name) {
    return testsupport::runShell("command -v '" + name + "' >/dev/null 2>&1").exitCode == 0;
}

} // namespace orlune::packagingtest
