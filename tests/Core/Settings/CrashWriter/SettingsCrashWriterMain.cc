// Changes two settings in a loop and acknowledges each change on stdout once it has returned,
// until it is killed. Used by the settings crash-safety test.
//
//   orlune-settings-crash-writer <settings file> <first counter>
//
// It first stores true under "orlune.settings.test/started"; then each round stores the counter,
// repeated with ";" after each copy to about 32 KiB, under "orlune.settings.test/counter:value",
// so that a file holding parts of two versions would show. Line: "S <counter>" once stored.
#include "Core/Settings/JsonFileSettingsStore.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

namespace {

void acknowledge(std::string line) {
    line += '\n';
    std::string_view rest = line;
    while (!rest.empty()) {
        const ssize_t written = ::write(STDOUT_FILENO, rest.data(), rest.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            std::_Exit(3);
        }
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: orlune-settings-crash-writer <settings file> <first counter>\n", stderr);
        return 2;
    }
    try {
        orlune::JsonFileSettingsStore store(argv[1]);
        store.setBool(true, "orlune.settings.test/started");
        for (long long counter = std::strtoll(argv[2], nullptr, 10);; ++counter) {
            const std::string text = std::to_string(counter);
            std::string value;
            while (value.size() < 32 * 1024) {
                value += text + ";";
            }
            store.setString(value, "orlune.settings.test/counter:value");
            acknowledge("S " + text);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "settings crash writer: %s\n", e.what());
        return 1;
    }
}
