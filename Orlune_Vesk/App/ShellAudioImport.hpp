#pragma once

#include "Orlune_Vesk/App/DesktopAppModel.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QFileDialog;

namespace orlune {

// "Import Audio File…": the open panel for audio recordings, then the root model's import of the
// chosen files into the library (transcribed with the engine the settings select, cleaned up,
// saved, filed and titled). Main thread.
struct ShellAudioImport {
    static constexpr const char* kPrompt = "Import";
    static constexpr const char* kMessage = "Choose audio recordings to transcribe and clean up.";

    ShellAudioImport() = delete;

    // The online transcription provider the audio goes to; none for an on-device engine.
    static std::optional<std::string> providerName(const SettingsViewModel& settings);
    // The panel's message: with an online provider, which service the audio goes to.
    static std::string message(const std::optional<std::string>& providerName);
    // The open panel, not yet shown: several files, no folders, audio types only, the message
    // as its title and as a line inside it under the buttons ("audioImport.message"). With a
    // provider it is always Qt's own panel, so that the notice that audio leaves the machine is
    // seen in it; without one a desktop's own panel may stand in, with the title alone.
    static std::unique_ptr<QFileDialog>
    makeAudioImportPanel(const std::optional<std::string>& providerName);
    // The modal open panel. Empty when cancelled.
    static std::vector<std::filesystem::path>
    presentAudioImportPanel(const std::optional<std::string>& providerName);

    // The command's action: the panel, then the import in its own task; the summary is not
    // shown (the status is).
    static void importAudioFromShell(const std::shared_ptr<DesktopAppModel>& model);
};

} // namespace orlune
