#pragma once

#include "OrluneSpeech/Moonshine/MoonshineModelInstaller.hpp"
#include "OrluneSpeech/Moonshine/MoonshineModelSource.hpp"
#include "OrluneSpeech/SherpaOnnx/SherpaOnnxModelExport.hpp"
#include "OrluneSpeech/SherpaOnnx/SherpaOnnxModelFiles.hpp"

#include <filesystem>
#include <memory>

namespace orlune {

class ModelDownloader;

// The speech runtime's export of a Moonshine model (SherpaOnnxModelExport::moonshine) as the
// Moonshine manager's source, for a build without the Moonshine library: downloaded and pinned
// as the runtime's other exports are (SherpaOnnxModelFiles: each file's size and SHA-256 from
// the hub's first answer, kept in the folder's marker), checked against the marker and then
// against what the runtime's Moonshine configuration reads (SherpaOnnxMoonshineCheck) before
// every load, with Moonshine's own refusals ("Damaged model file: <name>. Download Moonshine
// again in Settings."). The free-space rule is the library model's. Thread-safe.
class SherpaOnnxMoonshineModelSource final : public MoonshineModelSource {
public:
    struct Parts {
        SherpaOnnxModelExport exported = SherpaOnnxModelExport::moonshine();
        // One of its own when absent.
        std::shared_ptr<ModelDownloader> downloader;
        // Defaults to DiskSpace::availableCapacity.
        MoonshineModelInstaller::Capacity availableCapacity;
    };

    explicit SherpaOnnxMoonshineModelSource(Parts parts);

    // The data folder's "NeuralSpeech/Models/moonshine-base-en-int8", beside the runtime's other
    // exports. Throws std::runtime_error when there is no home folder.
    static std::filesystem::path defaultDirectory();
    // Moonshine's refusal of a file of `exported`: "Damaged model file: <name>" for one of its
    // files, "Incomplete model" for the marker or the folder.
    static SherpaOnnxModelFiles::Refusal refusal(const SherpaOnnxModelExport& exported);

    const SherpaOnnxModelExport& exported() const { return parts_.exported; }

    void verify(const std::filesystem::path& folder) const override;
    void storagePreflight(const std::filesystem::path& folder) const override;
    Task<void> install(std::filesystem::path folder,
                       std::function<void(double)> onProgress) override;
    std::int64_t downloadBytes() const override { return parts_.exported.downloadBytes; }

private:
    Parts parts_;
};

} // namespace orlune
