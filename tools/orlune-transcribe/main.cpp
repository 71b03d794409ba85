// orlune-transcribe FILE [--engine system|nemotron|parakeet|moonshine|online] [--locale ID]
//
// Prints the transcript of an audio file in any format FFmpeg reads, made by the chosen
// on-device engine (the system speech engine by default). A developer tool.

#include "Core/Async/RunBlocking.hpp"
#include "Core/Engines/SpeechEngineKind.hpp"
#include "OrluneSpeech/Engines/InstalledMemory.hpp"
#include "OrluneSpeech/Engines/OfflineAudioTranscriberFactory.hpp"
#include "OrluneSpeech/Engines/UnavailableAudioTranscriber.hpp"
#include "OrluneSpeech/Files/AudioFileDurationReader.hpp"
#include "OrluneSpeech/System/PocketSphinxRuntime.hpp"
#include "OrluneSpeech/System/SystemAudioFileTranscriber.hpp"

#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace {

using namespace orlune;

constexpr const char* kUsage =
    "usage: orlune-transcribe FILE [--engine system|nemotron|parakeet|moonshine|online] "
    "[--locale ID]\n";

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

} // namespace

int main(int argc, char** argv) {
    std::optional<std::string> file;
    std::string engineName = "system";
    std::string locale = "en-US";
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if ((arg == "--engine" || arg == "--locale") && i + 1 < argc) {
            (arg == "--engine" ? engineName : locale) = argv[++i];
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
    const auto transcriber = OfflineAudioTranscriberFactory::make(makers)(*kind);

    const double length = AudioFileDurationReader::read(*file).toSeconds();
    err("Transcribing " + *file + " (" + seconds(length) + " s) with " +
        std::string(displayName(*kind)) + "…\n");
    try {
        const std::string transcript = runBlocking(transcriber->transcribe(*file, locale, {}));
        std::fwrite(transcript.data(), 1, transcript.size(), stdout);
        std::fputc('\n', stdout);
        return 0;
    } catch (const std::exception& error) {
        err(std::string("orlune-transcribe: ") + error.what() + "\n");
        return 1;
    }
}
