// orlune-transcribe FILE [--engine system|nemotron|parakeet|moonshine|online] [--locale ID]
//                        [--online] [--profile PROFILE.json]
//
// Prints the transcript of an audio file in any format FFmpeg reads, made by the chosen
// on-device engine (the system speech engine by default), or with --online (the same as
// --engine online) by the online service a JSON profile describes (see OnlineProfile.hpp; the
// key comes from the environment variable the profile names or from the Secret Service, never
// from the command line). A developer tool.

#include "Core/Async/RunBlocking.hpp"
#include "Core/Engines/SpeechEngineKind.hpp"
#include "Core/Net/PrivateHTTPTransport.hpp"
#include "OrluneSpeech/Engines/InstalledMemory.hpp"
#include "OrluneSpeech/Engines/OfflineAudioTranscriberFactory.hpp"
#include "OrluneSpeech/Engines/UnavailableAudioTranscriber.hpp"
#include "OrluneSpeech/Files/AudioFileDurationReader.hpp"
#include "OrluneSpeech/Online/OnlineAudioTranscriber.hpp"
#include "OrluneSpeech/Online/OnlineTranscriptionRequest.hpp"
#include "OrluneSpeech/System/PocketSphinxRuntime.hpp"
#include "OrluneSpeech/System/SystemAudioFileTranscriber.hpp"
#include "tools/orlune-transcribe/OnlineProfile.hpp"

#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace {

using namespace orlune;

constexpr const char* kUsage =
    "usage: orlune-transcribe FILE [--engine system|nemotron|parakeet|moonshine|online] "
    "[--locale ID] [--online] [--profile PROFILE.json]\n"
    "  --online     transcribe with the online service of the profile (default profile:\n"
    "               $XDG_CONFIG_HOME/dev.eriverizav.ori/orlune-transcribe.json); its key comes\n"
    "               from the environment variable named by \"apiKeyEnvironment\" or from the\n"
    "               Secret Service\n";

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

} // namespace

int main(int argc, char** argv) {
    std::optional<std::string> file;
    std::string engineName = "system";
    std::string locale = "en-US";
    std::optional<std::string> profileFile;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if ((arg == "--engine" || arg == "--locale") && i + 1 < argc) {
            (arg == "--engine" ? engineName : locale) = argv[++i];
        } else if (arg == "--profile" && i + 1 < argc) {
            profileFile = argv[++i];
        } else if (arg == "--online") {
            engineName = "online";
        } else if (arg == "-h" || arg == "--help") {
            err(kUsage);
            return 0;
        } else if (!file && !arg.starts_with("--")) {
            file = std::string(arg);
        } else {
            err(kUsage);
            return 2;
        }
    }
    const std::optional<SpeechEngineKind> kind = engineNamed(engineName);
    if (!file || !kind) {
        err(kUsage);
        return 2;
    }

    auto runtime = std::make_shared<PocketSphinxRuntime>();
    OfflineAudioTranscriberFactory::Makers makers{
        [] { return InstalledMemory::bytes(); },
        // The streaming and Moonshine runtimes are not part of this build.
        [](SpeechEngineKind model, bool) -> OfflineAudioTranscriberFactory::Transcriber {
            return std::make_shared<UnavailableAudioTranscriber>(transcriptionEngine(model));
        },
        [] {
            return std::make_shared<UnavailableAudioTranscriber>(TranscriptionEngine::moonshine);
        },
        [runtime] { return std::make_shared<SystemAudioFileTranscriber>(runtime, speechAllowed); }};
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

    const double length = AudioFileDurationReader::read(*file).toSeconds();
    err("Transcribing " + *file + " (" + seconds(length) + " s) with " + engineText + "…\n");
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
