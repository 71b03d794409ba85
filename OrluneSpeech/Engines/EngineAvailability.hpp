#pragma once

#include "Core/Engines/ModelAvailability.hpp"
#include "Core/Engines/SpeechEngineKind.hpp"
#include "OrluneSpeech/System/SystemSpeechAssetState.hpp"

#include <functional>
#include <optional>
#include <string>

namespace orlune {

// What the settings show for one speech engine: the engine, its display name, its model status
// and, for downloadable models, the download size. Built from plain answers. A plain value.
struct EngineAvailability {
    // The reason shown when the system speech engine cannot run.
    static constexpr const char* kSystemSpeechUnavailable = "needs PocketSphinx on-device speech";
    static constexpr const char* kOnlineUnavailable = "Configure API speech in Settings";

    SpeechEngineKind engine;
    ModelAvailability availability;

    // The availability named after `engine`, with the given status and size text.
    EngineAvailability(SpeechEngineKind engine, ModelAvailability::Status status,
                       std::optional<std::string> downloadSizeText);

    // For the streaming models the answers are asked in the order isDownloaded, isSupported,
    // unsupportedReason, each once; moonshine asks isSupported, and unsupportedReason when it
    // cannot run here (its status is then unavailable); online asks nothing; the system speech
    // engine asks isSupported only.
    static EngineAvailability
    make(SpeechEngineKind engine, const std::function<bool(SpeechEngineKind)>& isSupported,
         const std::function<bool(SpeechEngineKind)>& isDownloaded,
         const std::function<std::string(SpeechEngineKind)>& unsupportedReason);

    // The system speech engine's status from its asset manager's state.
    static ModelAvailability::Status systemSpeechStatus(const SystemSpeechAssetState& state,
                                                        bool supported, bool installed);
    // The same without a state: ready when installed, else not downloaded.
    static ModelAvailability::Status systemSpeechStatus(bool supported, bool installed);

    const ModelAvailability::Status& status() const { return availability.status; }
    std::string statusLabel() const { return availability.statusLabel(); }
    std::string summaryLine() const { return availability.summaryLine(); }
    std::optional<std::string> progressText() const { return availability.progressText(); }
    bool isReady() const;
    // Downloading (with or without progress) or loading.
    bool isBusy() const;
    // The known download progress clamped to 0...1.
    std::optional<double> progress() const;
    // Failed, needs repair or not downloaded.
    bool offersDownload() const;
    // None for the system speech and online engines and for a ready status; else summaryLine.
    std::optional<std::string> detailText() const;

    bool operator==(const EngineAvailability&) const = default;
};

} // namespace orlune
