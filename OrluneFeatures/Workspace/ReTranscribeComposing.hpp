#pragma once

#include "OrluneFeatures/ReTranscribe/ReTranscribeEngineOption.hpp"
#include "OrluneFeatures/Workspace/CleanupComposing.hpp"
#include "OrluneSpeech/System/SystemSpeechRuntime.hpp"

#include <memory>
#include <vector>

namespace orlune {

// The engines a saved dictation can be transcribed again with. Main thread only.
class ReTranscribeComposing : public virtual CleanupComposing {
public:
    ~ReTranscribeComposing() override = default;

    virtual std::shared_ptr<const SystemSpeechRuntime> systemSpeechRuntime() const = 0;

    // The saved transcript; then the online engine ("<provider> · sends audio") when selected,
    // or the selected local engine once its model is ready; then the system speech engine when
    // it runs here. New options (ids, transcribers) on every call.
    std::vector<ReTranscribeEngineOption> makeReTranscribeEngines() const;
};

} // namespace orlune
