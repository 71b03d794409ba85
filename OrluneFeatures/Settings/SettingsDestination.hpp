#pragma once

#include "Core/Base/RawEnum.hpp"
#include "Core/Records/Folder.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orlune {

class SettingsViewModel;

// Which layout the settings list takes: the phone's or the desktop's. This application is
// `macOS`, the desktop layout.
enum class SettingsPlatform { iOS, macOS };

// A page of the settings window. Identified by its raw value; a raw value outside the table
// (fromRaw is exact) names no page.
enum class SettingsDestination {
    dictation,
    polishing,
    shortcut,
    library,
    keyboard,
    privacy,
    account
};

template <>
struct EnumTable<SettingsDestination> {
    using E = SettingsDestination;
    static constexpr std::array cases{
        std::pair{E::dictation, std::string_view("dictation")},
        std::pair{E::polishing, std::string_view("polishing")},
        std::pair{E::shortcut, std::string_view("shortcut")},
        std::pair{E::library, std::string_view("library")},
        std::pair{E::keyboard, std::string_view("keyboard")},
        std::pair{E::privacy, std::string_view("privacy")},
        std::pair{E::account, std::string_view("account")},
    };
};

// What a row's summary needs besides the settings model.
struct SettingsSummaryContext {
    // The folders the library knows.
    std::vector<Folder> folders;
    // What identifies the signed-in account; none when signed out.
    std::optional<std::string> accountIdentity;
};

// A group of rows in the settings list.
struct SettingsSection {
    std::string title;
    std::vector<SettingsDestination> destinations;
    bool operator==(const SettingsSection&) const = default;
};

// The settings list: always two sections, "Dictation & writing" (dictation, polishing, then
// shortcut and library on the desktop, library and keyboard on the phone) and "Your data"
// (privacy, account).
std::vector<SettingsSection> settingsSections(SettingsPlatform platform);
// The page's title, the same on both platforms.
std::string_view title(SettingsDestination destination, SettingsPlatform platform);
// The name of the page's symbol.
std::string_view systemImage(SettingsDestination destination);
// The line under the page's row. It reads the settings model (and the shortcut, online
// cleanup and image settings it holds), so a row showing it follows what it reads.
std::string summary(SettingsDestination destination, const SettingsViewModel& viewModel,
                    const SettingsSummaryContext& context);

} // namespace orlune
