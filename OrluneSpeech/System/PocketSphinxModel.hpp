#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orlune {

// Where the US-English PocketSphinx model lives: the acoustic model folder, the language model
// and the pronunciation dictionary. A plain value.
struct PocketSphinxModel {
    // The Debian package that installs the default model.
    static constexpr const char* kDebianPackage = "pocketsphinx-en-us";
    // The files inside the acoustic model folder that the decoder reads.
    static const std::vector<std::string>& acousticModelFiles();

    std::filesystem::path acousticModel;
    std::filesystem::path languageModel;
    std::filesystem::path dictionary;

    // The model of Debian's pocketsphinx-en-us under `root` (/usr/share/pocketsphinx/model/en-us
    // by default).
    static PocketSphinxModel
    debian(const std::filesystem::path& root = "/usr/share/pocketsphinx/model/en-us");

    // The model files that are absent (or not regular files); empty when the model is complete.
    // Never throws.
    std::vector<std::filesystem::path> missingFiles() const;
    // None when complete; otherwise a text for the user that names the package to install.
    std::optional<std::string> missingReason() const;

    bool operator==(const PocketSphinxModel&) const = default;
};

} // namespace orlune
