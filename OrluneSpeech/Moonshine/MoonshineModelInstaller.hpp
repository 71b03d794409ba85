#pragma once

#include "Core/Async/Task.hpp"
#include "OrluneSpeech/Moonshine/MoonshineModelManifest.hpp"
#include "OrluneSpeech/Moonshine/MoonshineModelSource.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace orlune {

class ModelDownloader;

// The library maker's published model as the Moonshine manager's source: builds a complete,
// checked copy of the model in a staging folder beside the model folder and only then puts it
// in place. No resumption and no retry: a failed install discards what it fetched. The manager
// runs one install at a time.
class MoonshineModelInstaller final : public MoonshineModelSource {
public:
    // The free bytes of the volume holding a path; none when unknown.
    using Capacity = std::function<std::optional<std::int64_t>(const std::filesystem::path&)>;

    struct Parts {
        MoonshineModelManifest manifest;
        std::shared_ptr<ModelDownloader> downloader;
        // Defaults to DiskSpace::availableCapacity.
        Capacity availableCapacity;
    };

    explicit MoonshineModelInstaller(Parts parts);

    const MoonshineModelManifest& manifest() const { return parts_.manifest; }

    // MoonshineModelFiles::verifyModel against the manifest.
    void verify(const std::filesystem::path& folder) const override;
    // Refuses when the volume the model goes on (the nearest existing folder on the way to
    // `folder`) has less free space than twice the download plus StoragePreflight's margin:
    // OrluneError::transcriberUnavailable with StoragePreflight's message. Passes when the space
    // cannot be told.
    void storagePreflight(const std::filesystem::path& folder) const override;
    // The manifest's total.
    std::int64_t downloadBytes() const override { return parts_.manifest.totalBytes(); }

    // Downloads every file into a new "staging-<UUID>" folder beside `folder` (after removing
    // the staging folders that interrupted installs left), checks each against its pinned
    // digest or the host's, checks them all again, writes the marker, then replaces whatever is
    // at `folder` (a link there is removed, never followed) with it. The staging folder is gone
    // on every exit. `onProgress` gets the fraction of the whole download done (0...1), from
    // the downloader's thread. Fails with the reasons of the download (OrluneError), the file
    // system's errors, URLError for the transfer, and Cancelled.
    Task<void> install(std::filesystem::path folder,
                       std::function<void(double)> onProgress) override;

    // Removes the "staging-<UUID>" folders in `parent`; links and other names are left alone.
    static void removeLeftoverStaging(const std::filesystem::path& parent);
    // The preflight's rule for a download of `bytes` to `folder`, over `capacity`.
    static void storagePreflight(const std::filesystem::path& folder, std::int64_t bytes,
                                 const Capacity& capacity);
    // DiskSpace::availableCapacity.
    static Capacity diskCapacity();

private:
    static Task<void> run(MoonshineModelManifest manifest,
                          std::shared_ptr<ModelDownloader> downloader, std::filesystem::path folder,
                          std::filesystem::path staging, std::function<void(double)> onProgress);

    Parts parts_;
};

} // namespace orlune
