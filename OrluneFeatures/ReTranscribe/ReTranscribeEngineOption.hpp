#pragma once

#include "Core/Base/Uuid.hpp"
#include "Core/Services/AudioTranscribing.hpp"

#include <memory>
#include <string>
#include <string_view>

namespace orlune {

// One engine the user can pick to re-transcribe a saved dictation. An option without a
// transcriber stands for the dictation's saved transcript, used as it is.
struct ReTranscribeEngineOption {
    static constexpr std::string_view kSavedTranscriptLabel = "Saved transcript";

    // Fresh for every option made.
    Uuid id;
    // Shown in the engine picker and copied into the result.
    std::string label;
    // Empty: nothing is transcribed again.
    std::shared_ptr<AudioTranscribing> transcriber;

    // Draws a new id.
    ReTranscribeEngineOption(std::string label, std::shared_ptr<AudioTranscribing> transcriber);

    // "Saved transcript", no transcriber, a new id.
    static ReTranscribeEngineOption savedTranscript();

    bool operator==(const ReTranscribeEngineOption&) const = default;
};

} // namespace orlune
