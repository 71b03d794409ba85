/*
 * Derives the model's paths from a root folder and tests on disk that each file is there.
 * missingReason words the outcome of missingFiles, which looks at the disk anew on each call, so a
 * package installed while the program runs shows up in the next check.
 */
#include "OrluneSpeech/System/PocketSphinxModel.hpp"

namespace orlune {

const std::vector<std::string>& PocketSphinxModel::acousticModelFiles() {
    static const std::vector<std::string> files{
        "feat.params", "mdef", "means", "noisedict", "sendump", "transition_matrices", "variances"};
    return files;
}

PocketSphinxModel PocketSphinxModel::debian(const std::filesystem::path& root) {
    return {root / "en-us", root / "en-us.lm.bin", root / "cmudict-en-us.dict"};
}

std::vector<std::filesystem::path> PocketSphinxModel::missingFiles() const {
    std::vector<std::filesystem::path> missing;
    const auto check = [&missing](const std::filesystem::path& file) {
        // With an error_code a path that cannot be examined does not throw; it counts as missing.
        std::error_code error;
        if (!std::filesystem::is_regular_file(file, error)) {
            missing.push_back(file);
        }
    };
    for (const std::string& name : acousticModelFiles()) {
        check(acousticModel / name);
    }
    check(languageModel);
    check(dictionary);
    return missing;
}

std::optional<std::string> PocketSphinxModel::missingReason() const {
    const std::vector<std::filesystem::path> missing = missingFiles();
    if (missing.empty()) {
        return std::nullopt;
    }
    // Names just the first gap, in the order acoustic files, language model, dictionary.
    return "the US-English speech model is missing (" + missing.front().string() +
           "); install the Debian package " + kDebianPackage + ".";
}

} // namespace orlune
