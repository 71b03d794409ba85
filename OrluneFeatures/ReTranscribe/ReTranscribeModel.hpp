#pragma once

#include "Core/Async/Executor.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/ObservationRegistrar.hpp"
#include "Core/Engines/ReTranscribeResult.hpp"
#include "Core/Records/Dictation.hpp"
#include "Core/Styles/StylePreset.hpp"
#include "OrluneFeatures/ReTranscribe/ReTranscribeEngineOption.hpp"
#include "OrluneFeatures/ReTranscribe/ReTranscriber.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlune {

// The re-transcribe sheet of one saved dictation: pick an engine and a style, start one attempt
// at a time, see its result beside the saved text. Nothing is saved. The engine list and the
// recording's location are resolved once, on first use, and kept.
//
// Only the newest attempt may change the model: cancel() drops the running attempt at once, and
// every start takes a new run number, so a late result or error of a cancelled or superseded
// attempt changes nothing.
//
// Main thread only (the executor given); make it with std::make_shared. A running attempt holds
// the model.
class ReTranscribeModel : public std::enable_shared_from_this<ReTranscribeModel> {
public:
    enum class Property { engineIndex, style, result, isRunning, errorText };

    using ResolveAudioURL = std::function<std::optional<std::filesystem::path>()>;
    using MakeEngines = std::function<std::vector<ReTranscribeEngineOption>()>;
    using MakeReTranscriber = std::function<ReTranscriber()>;

    static constexpr std::string_view kAudioUnavailableMessage =
        "Audio no longer available. Reload history and try again.";
    static constexpr std::string_view kFailurePrefix = "Couldn't re-transcribe: ";

    struct Parts {
        Dictation dictation;
        ResolveAudioURL resolveAudioURL;
        MakeEngines makeEngines;
        // The styles the user can pick from, fixed at creation.
        std::vector<StylePreset> styles;
        // The style chosen at first.
        StylePreset style = StylePreset::standard();
        // Handed to the transcriber.
        std::vector<std::string> vocabulary;
        MakeReTranscriber makeReTranscriber;
    };

    explicit ReTranscribeModel(Parts parts, Executor& main = Executor::main());

    // The parts a composer gives for `dictation`: its style model's presets and active style
    // (the built-in presets and the standard style when it has none), its dictionary's cached
    // vocabulary terms, and a re-transcriber around the refiner factory it composes at each
    // start, polishing on `worker` when given. The recording's location and the engine list
    // come from the saved-audio and re-transcription composition. The composer must outlive
    // the model.
    static Parts composedParts(const CleanupComposing& composer, Dictation dictation,
                               ResolveAudioURL resolveAudioURL, MakeEngines makeEngines,
                               Executor* worker = nullptr);
    ReTranscribeModel(const ReTranscribeModel&) = delete;
    ReTranscribeModel& operator=(const ReTranscribeModel&) = delete;

    Subscription observe(Property property, std::function<void()> observer) const {
        return observation_.observe(property, std::move(observer));
    }

    // Made by makeEngines on the first call and kept.
    const std::vector<ReTranscribeEngineOption>& engines();
    const std::vector<StylePreset>& styles() const { return parts_.styles; }
    const Dictation& dictation() const { return parts_.dictation; }
    const std::vector<std::string>& vocabulary() const { return parts_.vocabulary; }
    // Resolved on the first call and kept, also when it resolved to nothing.
    const std::optional<std::filesystem::path>& audioURL();

    int engineIndex() const { return engineIndex_; }
    void setEngineIndex(int index);
    const StylePreset& style() const { return style_; }
    void setStyle(StylePreset style);
    const std::optional<ReTranscribeResult>& result() const { return result_; }
    bool isRunning() const { return isRunning_; }
    const std::optional<std::string>& errorText() const { return errorText_; }

    // Starts an attempt with the chosen engine and style and returns its task; nothing (and no
    // change) while one runs or when engineIndex is out of range. An engine that transcribes
    // needs the recording: without it errorText says so and nothing starts. A start clears the
    // error text and keeps the last result until the new one arrives.
    std::optional<Handle<void>> start();
    // Cancels the running attempt and sets isRunning false at once; result and errorText keep
    // their values. Nothing while idle.
    void cancel();

private:
    static Task<void> attempt(std::shared_ptr<ReTranscribeModel> self, ReTranscriber reTranscriber,
                              ReTranscriber::Request request, std::uint64_t run);
    void setResult(std::optional<ReTranscribeResult> result);
    void setRunning(bool running);
    void setErrorText(std::optional<std::string> text);

    ObservationRegistrar<Property> observation_;
    Parts parts_;
    Executor* main_;
    std::optional<std::vector<ReTranscribeEngineOption>> engines_;
    std::optional<std::optional<std::filesystem::path>> audioURL_;
    int engineIndex_ = 0;
    StylePreset style_;
    std::optional<ReTranscribeResult> result_;
    bool isRunning_ = false;
    std::optional<std::string> errorText_;
    std::optional<Handle<void>> task_;
    // The number of the newest attempt; an attempt whose number is older changes nothing.
    std::uint64_t run_ = 0;
};

} // namespace orlune
