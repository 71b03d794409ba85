/*
 * Finds a likely credentials file in the user's home folder, lets the user confirm or change it in
 * a file dialog, and hands back the text with the bare file name. The suggestion only sets where
 * the dialog opens and what it preselects; nothing is read until the user accepts. Cancelling, an
 * unusable selection and a failed read all end in the same empty result, so a caller cannot tell
 * them apart. No state is kept between calls.
 */
#include "Orlune_Vesk/Settings/CredentialsImportPanel.hpp"

#include "OrluneFeatures/OnlineSettings/CredentialsFile.hpp"

#include <pwd.h>
#include <unistd.h>

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>
#include <cstdlib>
#include <vector>

namespace orlune {

const std::vector<std::string>& CredentialsImportPanel::candidateNames() {
    static const std::vector<std::string> names{".env-azure-ai", ".env-azure-openai", ".env"};
    return names;
}

std::filesystem::path CredentialsImportPanel::homeFolder() {
    // A HOME that is set but empty counts as missing. QDir::homePath() falls back to the root
    // folder without HOME, which is why the user database is asked before it.
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') {
        return std::filesystem::path(QDir::homePath().toStdString());
    }
    // No HOME: the user database's record for this user.
    std::vector<char> buffer(16384);
    // The strings in entry point into buffer, so pw_dir is copied into the returned path while
    // buffer still lives. A return of 0 with found still null means there is no record for this
    // user.
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr && *found->pw_dir != '\0') {
        return std::filesystem::path(found->pw_dir);
    }
    return std::filesystem::path(QDir::homePath().toStdString());
}

std::optional<std::filesystem::path> CredentialsImportPanel::defaultCredentialsFileURL() {
    const std::filesystem::path home = homeFolder();
    for (const std::string& name : candidateNames()) {
        const std::filesystem::path candidate = home / name;
        // QFileInfo follows symbolic links: a link to a file counts, a dangling one does not. With
        // both .env-azure-openai and .env present, the former wins because it comes earlier in the
        // list.
        const QFileInfo info(QString::fromStdString(candidate.string()));
        if (info.exists() && !info.isDir()) {
            return candidate;
        }
    }
    return std::nullopt;
}

std::optional<PickedCredentialsFile>
CredentialsImportPanel::read(const std::filesystem::path& path) {
    std::optional<std::string> text = CredentialsFile::read(path);
    if (!text) {
        return std::nullopt;
    }
    return PickedCredentialsFile{std::move(*text), path.filename().string()};
}

std::optional<PickedCredentialsFile>
CredentialsImportPanel::presentCredentialsImportPanel(QWidget* parent) {
    const std::optional<std::filesystem::path> suggested = defaultCredentialsFileURL();
    const std::filesystem::path folder = suggested ? suggested->parent_path() : homeFolder();
    QFileDialog panel(parent, QString::fromUtf8(kTitle), QString::fromStdString(folder.string()));
    panel.setObjectName(QStringLiteral("mac.settings.polishing.importPanel"));
    panel.setAcceptMode(QFileDialog::AcceptOpen);
    panel.setFileMode(QFileDialog::ExistingFile);
    // The candidate names start with a dot, so without Hidden the suggested file would not be
    // listed.
    panel.setFilter(panel.filter() | QDir::Hidden);
    panel.setLabelText(QFileDialog::Accept, QString::fromUtf8(kAcceptTitle));
    // The dialog has no message line; the message goes above the folder list where there is
    // one, and to the screen reader.
    panel.setLabelText(QFileDialog::LookIn, QString::fromUtf8(kMessage));
    panel.setAccessibleDescription(QString::fromUtf8(kMessage));
    if (suggested) {
        panel.selectFile(QString::fromStdString(suggested->filename().string()));
    }
    if (panel.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    const QStringList chosen = panel.selectedFiles();
    if (chosen.size() != 1 || chosen.front().isEmpty()) {
        return std::nullopt;
    }
    return read(std::filesystem::path(chosen.front().toStdString()));
}

} // namespace orlune
