#pragma once

#include <QString>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace orlune {

// The file chosen in the credentials import panel: its text and its name (no folder).
struct PickedCredentialsFile {
    std::string text;
    std::string fileName;
    bool operator==(const PickedCredentialsFile&) const = default;
};

// The open panel of the Azure OpenAI credentials import, a QFileDialog (the desktop's portal
// where it has one), and where it looks first. GUI thread for the panel; the look-ups may run
// anywhere.
struct CredentialsImportPanel {
    CredentialsImportPanel() = delete;

    // Shows the panel and reads the chosen file; none if cancelled.
    using Presenter = std::function<std::optional<PickedCredentialsFile>(QWidget* parent)>;

    static constexpr const char* kTitle = "Import Azure OpenAI Credentials";
    static constexpr const char* kMessage =
        "Choose a local credentials file, e.g. ~/.env-azure-ai.";
    static constexpr const char* kAcceptTitle = "Import";

    // Looked for in this order in the home folder.
    static const std::vector<std::string>& candidateNames();

    // The user's home as the desktop knows it: $HOME, else the user database's entry.
    static std::filesystem::path homeFolder();
    // The first candidate that exists as a file in the home folder, or none.
    static std::optional<std::filesystem::path> defaultCredentialsFileURL();

    // Runs the panel modally over `parent`, opened on the suggested file (or the home folder),
    // and returns the file's text and name. None when cancelled or when the file is not what
    // the import reads (a regular UTF-8 file of at most CredentialsFile::maximumBytes).
    static std::optional<PickedCredentialsFile> presentCredentialsImportPanel(QWidget* parent);

    // What the panel reads of the chosen path; none for anything the import does not accept.
    static std::optional<PickedCredentialsFile> read(const std::filesystem::path& path);
};

} // namespace orlune
