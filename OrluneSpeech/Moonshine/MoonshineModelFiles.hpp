#pragma once

#include "Core/Errors/OrluneError.hpp"
#include "OrluneSpeech/Moonshine/MoonshineModelManifest.hpp"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace orlune {

// The ".verified" marker of a complete model folder: the revision its files came from and the
// SHA-256 of each, one line each ("revision <revision>", then "<digest> <name>" in manifest
// order).
struct MoonshineModelMarker {
    std::string revision;
    std::map<std::string, std::string> digests;

    std::string text(const MoonshineModelManifest& manifest) const;
    // None unless the text is exactly what `text` writes for this manifest's files.
    static std::optional<MoonshineModelMarker> parse(std::string_view text,
                                                     const MoonshineModelManifest& manifest);
    bool operator==(const MoonshineModelMarker&) const = default;
};

// The checks of what is on disk. They block while they read; each checks the calling task's
// cancellation while hashing (Cancelled). Their own refusals are
// OrluneError::transcriberUnavailable with a cause and the advice ". Download Moonshine again in
// Settings."; file-system failures pass through as std::filesystem::filesystem_error.
class MoonshineModelFiles {
public:
    static constexpr std::string_view kAdvice = ". Download Moonshine again in Settings.";
    static constexpr const char* kMarkerName = ".verified";

    MoonshineModelFiles() = delete;

    // `cause` followed by the advice.
    static OrluneError refusal(std::string_view cause);

    // One file: a regular file (not a link) of exactly the manifest's size ("Incomplete model
    // file: <name>"), whose SHA-256 is `expected` when given ("Damaged model file: <name>").
    // Returns the digest.
    static std::string verifyFile(const MoonshineModelManifest::File& file,
                                  const std::filesystem::path& path,
                                  const std::optional<std::string>& expected);

    // A whole folder: a real folder (not a link) whose marker can be read (its read error passes
    // through) and is the manifest's ("Incomplete model"), and whose files all pass against the
    // marker's digests and the manifest's pinned ones. Returns the marker.
    static MoonshineModelMarker verifyModel(const std::filesystem::path& folder,
                                            const MoonshineModelManifest& manifest);

    // Writes the marker into `folder` atomically.
    static void writeMarker(const std::filesystem::path& folder,
                            const MoonshineModelManifest& manifest,
                            const MoonshineModelMarker& marker);
};

} // namespace orlune
