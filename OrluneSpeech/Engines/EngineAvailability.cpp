#include "OrluneSpeech/Engines/EngineAvailability.hpp"

#include <algorithm>

namespace orlune {

using Status = ModelAvailability::Status;

EngineAvailability::EngineAvailability(SpeechEngineKind kind, Status status,
                                       std::optional<std::string> downloadSizeText)
    : engine(kind)
    , availability{std::string(displayName(kind)), std::move(status), std::move(downloadSizeText)} {
}

EngineAvailability
EngineAvailability::make(SpeechEngineKind engine,
                         const std::function<bool(SpeechEngineKind)>& isSupported,
                         const std::function<bool(SpeechEngineKind)>& isDownloaded,
                         const std::function<std::string(SpeechEngineKind)>& unsupportedReason) {
    switch (engine) {
    case SpeechEngineKind::nemotron:
    case SpeechEngineKind::parakeet: {
        const bool downloaded = isDownloaded(engine);
        const bool supported = isSupported(engine);
        std::string reason = unsupportedReason(engine);
        Status status = !supported   ? Status::unavailable(std::move(reason))
                        : downloaded ? Status::ready()
                                     : Status::notDownloaded();
        return {engine, std::move(status), downloaded ? std::nullopt : downloadSizeText(engine)};
    }
    case SpeechEngineKind::moonshine:
        if (!isSupported(engine)) {
            return {engine, Status::unavailable(unsupportedReason(engine)),
                    downloadSizeText(engine)};
        }
        return {engine, Status::notDownloaded(), downloadSizeText(engine)};
    case SpeechEngineKind::appleSpeechAnalyzer:
        return {engine,
                isSupported(engine) ? Status::notDownloaded()
                                    : Status::unavailable(kSystemSpeechUnavailable),
                std::nullopt};
    case SpeechEngineKind::online:
        break;
    }
    return {SpeechEngineKind::online, Status::unavailable(kOnlineUnavailable), std::nullopt};
}

Status EngineAvailability::systemSpeechStatus(const SystemSpeechAssetState& state, bool supported,
                                              bool installed) {
    if (!supported) {
        return Status::unavailable(kSystemSpeechUnavailable);
    }
    switch (state.kind()) {
    case SystemSpeechAssetState::Kind::downloading:
        return Status::downloading(state.progress());
    case SystemSpeechAssetState::Kind::failed:
        return Status::failed(state.message());
    case SystemSpeechAssetState::Kind::ready:
        return Status::ready();
    case SystemSpeechAssetState::Kind::idle:
        break;
    }
    return installed ? Status::ready() : Status::notDownloaded();
}

Status EngineAvailability::systemSpeechStatus(bool supported, bool installed) {
    if (!supported) {
        return Status::unavailable(kSystemSpeechUnavailable);
    }
    return installed ? Status::ready() : Status::notDownloaded();
}

bool EngineAvailability::isReady() const {
    return status().kind() == Status::Kind::ready;
}

bool EngineAvailability::isBusy() const {
    const Status::Kind kind = status().kind();
    return kind == Status::Kind::downloading || kind == Status::Kind::loading;
}

std::optional<double> EngineAvailability::progress() const {
    if (status().kind() != Status::Kind::downloading || !status().progress()) {
        return std::nullopt;
    }
    return std::clamp(*status().progress(), 0.0, 1.0);
}

bool EngineAvailability::offersDownload() const {
    const Status::Kind kind = status().kind();
    return kind == Status::Kind::failed || kind == Status::Kind::needsRepair ||
           kind == Status::Kind::notDownloaded;
}

std::optional<std::string> EngineAvailability::detailText() const {
    if (engine == SpeechEngineKind::appleSpeechAnalyzer || engine == SpeechEngineKind::online ||
        isReady()) {
        return std::nullopt;
    }
    return summaryLine();
}

} // namespace orlune
