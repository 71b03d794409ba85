#pragma once

#include "Core/Engines/SpeechEngineKind.hpp"
#include "Core/Services/SpeechTranscribing.hpp"
#include "OrluneSpeech/Streaming/StreamingSpeechModel.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace orlune {

class MoonshineModelManager;
class StreamingRecognizerKit;
class SystemSpeechRuntime;

// Turns the engine the user chose into the live transcriber of one take, weighing whether each
// engine can run here: a streaming model needs its runtime and installed memory at its floor,
// Moonshine its library (or the speech runtime that stands in for it), the system speech engine
// its recogniser. An engine that cannot run is not offered (isSupported), and a request for it
// is served as one for the system speech engine is. The same decision names the engine that
// serves a request (servingKind), for the whole-file transcribers and what the settings show.
// Holds only what it was given; every member is const and thread-safe when its functions are.
class SpeechEngineFactory {
public:
    using Transcriber = std::shared_ptr<SpeechTranscribing>;
    using Maker = std::function<Transcriber()>;

    static constexpr std::uint64_t kNemotronFloor =
        minimumPhysicalMemory(StreamingSpeechModel::nemotron);
    static constexpr std::uint64_t kParakeetFloor =
        minimumPhysicalMemory(StreamingSpeechModel::parakeet);
    static constexpr const char* kOnlineMissingReason =
        "Configure online speech in Settings. No other engine was used.";

    // What the decisions read, each at the moment of a decision.
    struct Environment {
        // Installed memory in bytes (InstalledMemory::bytes on a real machine).
        std::function<std::uint64_t()> installedMemory;
        // Whether the system speech engine can run here.
        std::function<bool()> systemSpeechAvailable;
        // Whether a runtime for that streaming model (nemotron or parakeet) is there; none
        // when empty.
        std::function<bool(SpeechEngineKind model)> streamingRuntimeAvailable;
        // Whether that streaming model is on disk and passes its check, so that it can serve
        // without a download; none when empty. Asked only for a first launch's choice.
        std::function<bool(SpeechEngineKind model)> streamingModelInstalled;
        // Whether the Moonshine engine has what runs it here; it has not when empty.
        std::function<bool()> moonshineAvailable;

        // This machine: its installed memory and the runtimes' availability probes (no streaming
        // runtime when `kit` is null, no Moonshine when `moonshine` is null or has no library);
        // no model counts as installed.
        static Environment
        onThisMachine(std::shared_ptr<const SystemSpeechRuntime> runtime,
                      std::shared_ptr<const StreamingRecognizerKit> kit,
                      std::shared_ptr<const MoonshineModelManager> moonshine = {});
        // The same with a memory figure read once (it does not change while a process runs).
        static Environment withMemory(std::uint64_t memory,
                                      std::shared_ptr<const SystemSpeechRuntime> runtime,
                                      std::shared_ptr<const StreamingRecognizerKit> kit,
                                      std::shared_ptr<const MoonshineModelManager> moonshine = {});
    };

    // How the engines' transcribers are built; each call builds a new one.
    struct Makers {
        // The system speech engine's live transcriber.
        Maker system;
        // The streaming transcriber of `model` (nemotron or parakeet) with the transcriber it
        // hands over to when its model cannot serve.
        std::function<Transcriber(SpeechEngineKind model, Transcriber fallback)> streaming;
        // The Moonshine transcriber.
        Maker moonshine;

        // A streaming maker for a build without a runtime for the streaming models: the kit
        // reports itself unavailable, so the fallback serves the take.
        static Transcriber streamingKitUnavailable(SpeechEngineKind model, Transcriber fallback);
    };

    SpeechEngineFactory(Environment environment, Makers makers);

    // Whether the kind can run on this machine at all.
    bool isSupported(SpeechEngineKind kind) const;
    // The engine a first launch selects: nemotron where it runs (its runtime and 8 GiB) and its
    // model is installed, else parakeet likewise (4 GiB), else the system speech engine (without
    // asking whether it is available: its unavailability then says what is missing). A model
    // that still needs a download is never chosen: downloading it needs the user's consent.
    SpeechEngineKind defaultEngineKind() const;
    // The engine that serves a request for `kind` here, as make decides it: the kind itself
    // where it runs, else the same fallbacks (Moonshine's those of the system speech engine);
    // none where only make's last resort is left. Online serves itself.
    std::optional<SpeechEngineKind> servingKind(SpeechEngineKind kind) const;

    // The transcriber for `kind`; never fails: an engine that cannot run reports why when its
    // stream starts. `makeFallback` is called only where nothing better exists, at most once;
    // `makeOnline` may be empty.
    Transcriber make(SpeechEngineKind kind, const Maker& makeOnline,
                     const Maker& makeFallback) const;

    // Nemotron when it runs, else Parakeet when it runs, else none.
    std::optional<SpeechEngineKind> bestStreamingModel() const;
    // The other model of the two when it runs, else none.
    std::optional<SpeechEngineKind> alternateStreamingModel(SpeechEngineKind model) const;

private:
    // The model's runtime is there and `memory` reaches its floor.
    bool runs(SpeechEngineKind model, std::uint64_t memory) const;
    bool moonshineRuns() const;
    // What a request for the system speech engine gets (make's and servingKind's rows).
    Transcriber systemRequest(const Maker& makeFallback) const;
    std::optional<SpeechEngineKind> systemServing() const;
    bool streamingRuntime(SpeechEngineKind model) const;
    Transcriber systemOr(const Maker& makeFallback) const;

    Environment environment_;
    Makers makers_;
};

} // namespace orlune
