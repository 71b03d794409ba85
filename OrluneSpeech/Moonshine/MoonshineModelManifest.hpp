#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orlune {

// The files of the "Moonshine v2 Medium" model (the library maker's medium streaming English
// model) and where they come from. The standard manifest pins the eight names and exact sizes;
// the published digests and repository commit are not known to this build, so it asks for the
// repository's main revision, and each file is checked against the SHA-256 the host reports for
// it when it is downloaded (ModelDownloader::Result). The revision the host resolved and the
// digests are recorded in the folder's ".verified" marker and checked on every later
// verification. A manifest may pin a commit and digests; a pinned value always wins. Pure value.
struct MoonshineModelManifest {
    struct File {
        std::string name;
        std::int64_t size = 0;
        // 64 lower-case hexadecimal digits, when pinned.
        std::optional<std::string> sha256;
        bool operator==(const File&) const = default;
    };

    // "https://huggingface.co": the model repository's host (scheme, host, optional port).
    std::string host;
    // What the download URLs ask for: a 40-digit commit pins the set; a branch name lets the
    // host resolve it (the first file's answer then fixes the commit for the rest).
    std::string revision;
    // "quantized_26_08_21": the last part of the folder and of the download path.
    std::string variant;
    std::vector<File> files;

    // The published model: eight files, 269,141,623 bytes.
    static MoonshineModelManifest standard();
    // The data folder's "DudezuVere/Models/moonshine-medium-streaming-en/quantized_26_08_21".
    // Throws std::runtime_error when there is no home folder (never a temporary folder instead).
    static std::filesystem::path defaultDirectory();

    // The sum of the sizes: the denominator of download progress.
    std::int64_t totalBytes() const;
    // host + "/moonshine-ai/moonshine-voice-assets/resolve/" + revision +
    // "/model/medium-streaming-en/" + variant + "/" + name.
    std::string url(const File& file, const std::string& atRevision) const;
    // Whether `revision` is a pinned commit (40 hexadecimal digits).
    bool pinsRevision() const;

    bool operator==(const MoonshineModelManifest&) const = default;
};

} // namespace orlune
