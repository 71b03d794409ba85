#pragma once

#include "Core/Async/Executor.hpp"
#include "Core/Async/ObservationRegistrar.hpp"
#include "Core/Services/DictationStore.hpp"
#include "OrluneFeatures/Import/AudioFileImportSummary.hpp"
#include "Orlune_Vesk/Dictation/SystemSessionFactory.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orlune {

// The state of the current or last audio import.
struct AudioImportStatus {
    enum class Kind { importing, finished, idle };
    Kind kind = Kind::idle;
    // importing: how many files.
    int fileCount = 0;
    // finished: the counts.
    int imported = 0;
    int failed = 0;

    static AudioImportStatus importing(int files) { return {Kind::importing, files, 0, 0}; }
    static AudioImportStatus finished(AudioFileImportSummary summary) {
        return {Kind::finished, 0, summary.imported, summary.failed};
    }
    bool operator==(const AudioImportStatus&) const = default;
};

// "Import Audio File…": the open panel for audio recordings and the import of the chosen files
// into the library (each transcribed with the system speech engine, cleaned up and saved).
// While it runs, new takes are refused. Make it with std::make_shared; main thread.
class ShellAudioImport final : public std::enable_shared_from_this<ShellAudioImport> {
public:
    enum class Property { status };

    static constexpr const char* kPrompt = "Import";
    static constexpr const char* kMessage = "Choose audio recordings to transcribe and clean up.";

    ShellAudioImport(Executor& main, std::shared_ptr<DictationStore> store,
                     const SystemSessionFactory* sessions);

    const AudioImportStatus& status() const { return status_; }
    void setStatus(AudioImportStatus status);
    bool isImporting() const { return status_.kind == AudioImportStatus::Kind::importing; }

    // The panel's message: with an online provider, which service the audio goes to.
    static std::string message(const std::optional<std::string>& providerName);
    // The modal open panel: several files, no folders, audio types only. Empty when cancelled.
    static std::vector<std::filesystem::path>
    presentAudioImportPanel(const std::optional<std::string>& providerName);

    // The command's action: the panel, then the import in its own task.
    void importAudioFromShell();
    // Imports the files; an empty list imports nothing and leaves the status as it is.
    Task<AudioFileImportSummary> importAudioFiles(std::vector<std::filesystem::path> urls);

    Subscription observe(Property property, std::function<void()> observer) const {
        return observation_.observe(property, std::move(observer));
    }

private:
    static Task<AudioFileImportSummary> run(std::shared_ptr<ShellAudioImport> self,
                                            std::vector<std::filesystem::path> urls);

    Executor* main_;
    std::shared_ptr<DictationStore> store_;
    const SystemSessionFactory* sessions_;
    AudioImportStatus status_;
    ObservationRegistrar<Property> observation_;
};

} // namespace orlune
