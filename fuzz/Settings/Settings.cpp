// The settings file as the store reads it at start: any bytes in settings.json. Opening never
// fails; the file is loaded, or kept aside as damaged. Every loaded value must read back.

#include "Core/Settings/JsonFileSettingsStore.hpp"
#include "fuzz/FuzzInput.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orlune;
    static const fuzz::QuietLogs quiet;
    static const fuzz::ScratchFolder folder;
    const auto file = folder.write(JsonFileSettingsStore::kFileName, {data, size});
    {
        const JsonFileSettingsStore store(file);
        switch (store.opening()) {
        case JsonFileSettingsStore::Opening::loaded:
            (void)store.string("");
            (void)store.bool_("general.launchAtLogin", false);
            break;
        case JsonFileSettingsStore::Opening::keptAside:
            if (!store.keptAsidePath() || !std::filesystem::exists(*store.keptAsidePath())) {
                std::abort();
            }
            break;
        case JsonFileSettingsStore::Opening::absent:
        case JsonFileSettingsStore::Opening::refused:
            // The file was just written by this user in a private folder.
            std::abort();
        }
    }
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        std::filesystem::remove(entry.path());
    }
    return 0;
}
