// orlune-transcribe FILE [--engine system|nemotron|parakeet|moonshine|online] [--locale ID]
//                        [--online] [--profile PROFILE.json] [--download]
//
// Prints the transcript of an audio file in any format FFmpeg reads, made by the chosen
// on-device engine (the system speech engine by default), or with --online (the same as
// --engine online) by the online service a JSON profile describes (see OnlineProfile.hpp; the
// key comes from the environment variable the profile names or from the Secret Service, never
// from the command line). The neural engines' speech runtime is looked for where the setting
// "orlune.settings.speechRuntimePath" points, then in the program's bundled runtime folder;
// Moonshine's own library where "orlune.settings.moonshineLibraryPath" points, then on the
// system's library path, and without it Moonshine runs on the speech runtime. A model is
// downloaded only with --download. A developer tool.

#include "Core/Async/RunBlocking.hpp"
#include "Core/Async/ThreadPool.hpp"
#include "Core/Engines/ModelAvailability.hpp"
#include "Core/Engines/SpeechEngineKind.hpp"
#include "Core/Errors/ErrorDescription.hpp"
#include "Core/Net/PrivateHTTPTransport.hpp"
#include "Core/Settings/InMemorySettingsStore.hpp"
#include "Core/Settings/JsonFileSettingsStore.hpp"
#include "OrluneFeatures/Workspace/OnDeviceSpeechRuntime.hpp"
#include "OrluneSpeech/Engines/InstalledMemory.hpp"
#include "OrluneSpeech/Engines/OfflineAudioTranscriberFactory.hpp"
#include "OrluneSpeech/Engines/UnavailableAudioTranscriber.hpp"
#include "OrluneSpeech/Files/AudioFileDurationReader.hpp"
#include "OrluneSpeech/Moonshine/MoonshineAudioTranscriber.hpp"
#include "OrluneSpeech/Moonshine/MoonshineModelManager.hpp"
#include "OrluneSpeech/Online/OnlineAudioTranscriber.hpp"
#include "OrluneSpeech/Online/OnlineTranscriptionRequest.hpp"
#include "OrluneSpeech/Streaming/StreamingSpeechAudioTranscriber.hpp"
#include "OrluneSpeech/Streaming/StreamingSpeechModelManager.hpp"
#include "OrluneSpeech/System/PocketSphinxRuntime.hpp"
#include "OrluneSpeech/System/SystemAudioFileTranscriber.hpp"
#include "tools/Support/CommandLine.hpp"
#include "tools/Support/ProgressLines.hpp"
#include "tools/orlune-transcribe/OnlineProfile.hpp"

#include <atomic>
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace {

using namespace orlune;

constexpr const char* kUsage =
    "usage: orlune-transcribe FILE [--engine system|nemotron|parakeet|moonshine|online] "
    "[--locale ID] [--online] [--profile PROFILE.json] [--download]\n"
    "  --online     transcribe with the online service of the profile (default profile:\n"
    "               $XDG_CONFIG_HOME/dev.eriverizav.ori/orlune-transcribe.json); its key comes\n"
    "               from the environment variable named by \"apiKeyEnvironment\" or from the\n"
    "               Secret Service\n"
    "  --download   fetch a missing on-device model (the download needs your consent, which\n"
    "               this flag gives)\n";

void err(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
}

std::string seconds(double value) {
    char buffer[32];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    return std::string(buffer, result.ptr);
}

std::optional<SpeechEngineKind> engineNamed(std::string_view name) {
    if (name == "system") {
        return SpeechEngineKind::appleSpeechAnalyzer;
    }
    return fromRaw<SpeechEngineKind>(name);
}

Task<bool> speechAllowed() {
    // Speech recognition needs no permission on this platform.
    co_return true;
}

Task<std::string> profileKey(std::shared_ptr<const OnlineProfile> profile) {
    co_return profile->apiKey();
}

Task<void> reportProgress(OnlineTranscriptionProgress progress) {
    if (progress.completedParts > 0) {
        err("Part " + std::to_string(progress.completedParts) + " of " +
            std::to_string(progress.totalParts) + " transcribed\n");
    }
    co_return;
}

// The online transcriber of the profile; throws std::runtime_error with the reason.
std::shared_ptr<AudioTranscribing> onlineTranscriber(std::shared_ptr<const OnlineProfile> profile) {
    if (const auto message = profile->configuration.validationMessage()) {
        throw std::runtime_error("the profile's service is not usable: " + *message);
    }
    PrivateHTTPTransport::Configuration transport;
    // Answers are refused beyond this size anyway; stop them while they arrive.
    transport.maximumResponseBytes = OnlineTranscriptionRequest::kMaximumResponseBytes + 1;
    return std::make_shared<OnlineAudioTranscriber>(
        profile->configuration, [profile] { return profileKey(profile); },
        std::make_shared<PrivateHTTPTransport>(transport), &reportProgress);
}
// The user's settings, or settings in memory (said) when they cannot be read.
std::shared_ptr<SettingsStore> openSettings() {
    try {
        return std::make_shared<JsonFileSettingsStore>(JsonFileSettingsStore::defaultPath());
    } catch (const std::exception& error) {
        err(std::string("orlune-transcribe: cannot read the settings: ") + error.what() + "\n");
        return std::make_shared<InMemorySettingsStore>();
    }
}

// Download progress in steps of a tenth, and whether the model was found missing.
struct PreparationReport {
    std::atomic<int> shownTenths{-1};
    std::atomic<bool> notDownloaded{false};

    void operator()(const ModelAvailability::Status& status) {
        if (status.kind() == ModelAvailability::Status::Kind::notDownloaded) {
            notDownloaded = true;
        }
        if (status.kind() == ModelAvailability::Status::Kind::downloading && status.progress()) {
            const int tenths = static_cast<int>(*status.progress() * 10);
            if (tenths > shownTenths.exchange(tenths)) {
                err("Downloading… " + std::to_string(tenths * 10) + "%\n");
            }
        }
    }
};

} // namespace

int main(int argc, char** argv) {
    std::optional<std::string> file;
    std::string locale = "en-US";
    std::optional<std::string> profileFile;
    bool download = false;
    std::optional<SpeechEngineKind> kind;
    try {
        const tools::CommandLine line(argc, argv,
                                      {{"--engine", true},
                                       {"--locale", true},
                                       {"--profile", true},
                                       {"--online"},
                                       {"--download"}});
        if (line.help()) {
            err(kUsage);
            return 0;
        }
        std::string engineName = line.value("--engine").value_or("system");
        if (line.has("--online")) {
            if (line.has("--engine") && engineName != "online") {
                throw tools::UsageError("--online and --engine " + engineName +
                                        " ask for two engines");
            }
            engineName = "online";
        }
        kind = engineNamed(engineName);
        if (!kind) {
            throw tools::unknownValue("--engine", engineName,
                                      {"system", "nemotron", "parakeet", "moonshine", "online"});
        }
        locale = line.value("--locale").value_or(locale);
        profileFile = line.value("--profile");
        download = line.has("--download");
        if (line.operands().size() != 1) {
            throw tools::UsageError(line.operands().empty() ? "no file to transcribe"
                                                            : "more than one file to transcribe");
        }
        file = line.operands().front();
    } catch (const tools::UsageError& error) {
        err(std::string("orlune-transcribe: ") + error.what() + "\n" + kUsage);
        return 2;
    }

    ThreadPool workers(1);
    const std::shared_ptr<SettingsStore> settings = openSettings();
    auto runtime = std::make_shared<PocketSphinxRuntime>();
    // Recognition of a long file takes minutes: its progress goes to standard error.
    auto progress = std::make_shared<tools::ProgressLines>();
    // The model managers of the chosen engine, prepared below before anything is transcribed.
    std::shared_ptr<StreamingSpeechModelManager> streaming;
    std::shared_ptr<MoonshineModelManager> moonshine;
    if (const auto model = streamingSpeechModel(*kind)) {
        streaming = StreamingSpeechModelManager::make(
            {*model, OnDeviceSpeechRuntime::kit(*settings, workers), nullptr, std::nullopt});
    } else if (*kind == SpeechEngineKind::moonshine) {
        moonshine = MoonshineModelManager::make(OnDeviceSpeechRuntime::moonshine(
            *settings, OnDeviceSpeechRuntime::open(*settings), workers));
    }

    OfflineAudioTranscriberFactory::Makers makers{
        OfflineAudioTranscriberFactory::asRequested([] { return InstalledMemory::bytes(); }),
        [&streaming](SpeechEngineKind model,
                     bool supported) -> OfflineAudioTranscriberFactory::Transcriber {
            if (!streaming) {
                return std::make_shared<UnavailableAudioTranscriber>(transcriptionEngine(model));
            }
            return std::make_shared<StreamingSpeechAudioTranscriber>(streaming, supported);
        },
        [&moonshine]() -> OfflineAudioTranscriberFactory::Transcriber {
            if (!moonshine) {
                return std::make_shared<UnavailableAudioTranscriber>(
                    TranscriptionEngine::moonshine);
            }
            return std::make_shared<MoonshineAudioTranscriber>(moonshine);
        },
        [runtime, progress] {
            return std::make_shared<SystemAudioFileTranscriber>(
                runtime, speechAllowed, [progress](double done) { progress->report(done); });
        }};
    std::shared_ptr<AudioTranscribing> transcriber;
    std::vector<std::string> phrases;
    std::string engineText(displayName(*kind));
    try {
        if (*kind == SpeechEngineKind::online) {
            const auto profile = std::make_shared<const OnlineProfile>(OnlineProfile::read(
                profileFile ? std::filesystem::path(*profileFile) : OnlineProfile::defaultFile()));
            transcriber = onlineTranscriber(profile);
            phrases = profile->phrases;
            engineText = std::string(displayName(profile->configuration.provider)) + " at " +
                         profile->configuration.resolvedEndpoint()->string();
        } else {
            transcriber = OfflineAudioTranscriberFactory::make(makers)(*kind);
        }
    } catch (const std::exception& error) {
        err(std::string("orlune-transcribe: ") + error.what() + "\n");
        return 2;
    }

    try {
        if (streaming) {
            StreamingSpeechModelManager::PrepareOptions options;
            options.allowDownload = download;
            runBlocking(streaming->prepare(options));
        }
        if (moonshine) {
            auto report = std::make_shared<PreparationReport>();
            MoonshineModelPreparing::PrepareOptions options;
            options.allowDownload = download;
            options.userInitiated = download;
            runBlocking(moonshine->prepare(
                options, [report](const ModelAvailability::Status& s) { (*report)(s); }));
            if (report->notDownloaded) {
                err("orlune-transcribe: " + std::string(displayName(*kind)) +
                    " is not downloaded (" + moonshine->downloadSizeText().value_or("") +
                    "); run again with --download to fetch it.\n");
                return 1;
            }
        }
    } catch (...) {
        err("orlune-transcribe: " + userFacingDescription(std::current_exception()) + "\n");
        return 1;
    }

    const std::atomic<bool> never{false};
    const AudioFileLength length = AudioFileDurationReader::measure(*file, never);
    std::string lasting = seconds(length.playable.toSeconds()) + " s";
    if (length.endsEarly()) {
        lasting +=
            ", the file ends early: its header says " + seconds(length.stated->toSeconds()) + " s";
    }
    err("Transcribing " + *file + " (" + lasting + ") with " + engineText + "…\n");
    progress->begin(length.playable.toSeconds());
    try {
        const std::string transcript =
            runBlocking(transcriber->transcribe(*file, locale, std::move(phrases)));
        std::fwrite(transcript.data(), 1, transcript.size(), stdout);
        std::fputc('\n', stdout);
        return 0;
    } catch (const std::exception& error) {
        err(std::string("orlune-transcribe: ") + error.what() + "\n");
        return 1;
    }
}
