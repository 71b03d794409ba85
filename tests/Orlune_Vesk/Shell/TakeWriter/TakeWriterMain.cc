// Records one take as the application does, says "ready" once it reached the stage asked for,
// and waits to be killed. Used by the take crash test.
//
//   orlune-take-crash-writer <audio folder> <take id> <stage> <seconds> [words]
//
// Stages: "recording" (the take's writer has written <seconds> of audio and is still open),
// "finished" (the recorder has finished the take's file: it is complete, with no library row
// yet). The words, when given, are kept beside the recording as they are while it runs.
#include "Core/Async/RunBlocking.hpp"
#include "Core/Audio/AudioFileStore.hpp"
#include "Core/Audio/TakeTranscripts.hpp"
#include "OrluneSpeech/Audio/AacFileWriter.hpp"
#include "OrluneSpeech/Recording/LiveAudioTap.hpp"
#include "OrluneSpeech/Recording/MicAudioRecorder.hpp"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <string>

namespace {

using namespace orlune;

PCMBuffer tone(std::uint32_t frames, std::uint64_t start) {
    auto buffer = PCMBuffer::make(AacFileWriter::processingFormat(), frames);
    buffer->setFrameLength(frames);
    for (std::uint32_t i = 0; i < frames; ++i) {
        buffer->floatChannel(0)[i] =
            0.3F * static_cast<float>(std::sin(2 * std::numbers::pi * 330.0 *
                                               static_cast<double>(start + i) / 16000.0));
    }
    return std::move(*buffer);
}

[[noreturn]] void readyThenWait() {
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    while (true) {
        ::pause();
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fputs("usage: orlune-take-crash-writer FOLDER TAKE STAGE SECONDS [WORDS]\n", stderr);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    const std::optional<Uuid> take = Uuid::parse(argv[2]);
    const std::string stage = argv[3];
    const auto frames = static_cast<std::uint32_t>(std::atof(argv[4]) * 16000);
    if (!take) {
        return 2;
    }
    auto store = std::make_shared<AudioFileStore>(folder);
    TakeTranscripts words(folder);
    if (!store->ensureDirectory()) {
        return 3;
    }
    if (argc > 5) {
        words.keep(*take, argv[5]);
    }
    if (stage == "recording") {
        // The writer the tap uses, written to directly so that the stage is reached exactly.
        AacFileWriter writer(store->url(store->makeFilename(*take)));
        for (std::uint32_t done = 0; done < frames; done += 1600) {
            writer.write(tone(std::min(1600U, frames - done), done));
        }
        readyThenWait();
    }
    if (stage == "finished") {
        auto tap = std::make_shared<LiveAudioTap>();
        MicAudioRecorder recorder(store, tap);
        runBlocking(recorder.start(*take));
        for (std::uint32_t done = 0; done < frames; done += 1600) {
            tap->append(tone(std::min(1600U, frames - done), done));
        }
        if (!runBlocking(recorder.stop())) {
            return 4;
        }
        readyThenWait();
    }
    return 2;
}
