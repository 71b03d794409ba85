#pragma once

#include "OrluneFeatures/Workspace/AudioImportComposing.hpp"
#include "OrluneFeatures/Workspace/CaptureFinalizing.hpp"
#include "OrluneFeatures/Workspace/LibraryCardComposing.hpp"
#include "OrluneFeatures/Workspace/OfflineSpeechComposing.hpp"
#include "OrluneFeatures/Workspace/OrluneWorkspace.hpp"
#include "OrluneFeatures/Workspace/ReTranscribeComposing.hpp"
#include "OrluneFeatures/Workspace/RecordingSessionComposing.hpp"

#include <memory>

namespace orlune {

// An object that owns a workspace (the desktop's root model) and composes sessions, imports,
// re-transcriptions, cards and the steps after a save with the workspace's parts: every
// requirement is answered by the workspace, read once per call, except the three a host
// decides for itself: whether it is busy, the transcriber of a new take and the hook before
// finalizing. Main thread only.
class OrluneWorkspaceProviding : public RecordingSessionComposing,
                                 public AudioImportComposing,
                                 public CaptureFinalizing,
                                 public LibraryCardComposing,
                                 public OfflineSpeechComposing,
                                 public ReTranscribeComposing {
public:
    ~OrluneWorkspaceProviding() override = default;

    virtual OrluneWorkspace& workspace() const = 0;

    const SettingsViewModel& settings() const override { return workspace().settings(); }
    SettingsViewModel& settings() override { return workspace().settings(); }
    std::shared_ptr<DictionaryViewModel> dictionary() const override {
        return workspace().dictionary();
    }
    std::shared_ptr<SnippetsViewModel> snippets() const override { return workspace().snippets(); }
    std::shared_ptr<StyleViewModel> style() const override { return workspace().style(); }
    bool systemModelAvailable() const override { return workspace().systemModelAvailable(); }
    std::shared_ptr<RewriteGenerating> rewriteGenerator() const override {
        return workspace().rewriteGenerator();
    }
    std::shared_ptr<AudioFileStoring> audioStore() const override {
        return workspace().audioStore();
    }
    std::shared_ptr<DictationStore> store() const override { return workspace().store(); }
    std::shared_ptr<AudioRecording> sessionAudioRecorder() const override {
        return workspace().sessionAudioRecorder();
    }
    std::shared_ptr<InterruptionResuming> makeInterruptionResumer() const override {
        return workspace().makeInterruptionResumer();
    }
    std::shared_ptr<HistoryViewModel> history() const override { return workspace().history(); }
    std::shared_ptr<NotesViewModel> notes() const override { return workspace().notes(); }
    std::shared_ptr<StreamingSpeechModelManager> nemotronModels() const override {
        return workspace().nemotronModels();
    }
    std::shared_ptr<StreamingSpeechModelManager> parakeetModels() const override {
        return workspace().parakeetModels();
    }
    std::shared_ptr<MoonshineModelManager> moonshineModels() const override {
        return workspace().moonshineModels();
    }
    std::shared_ptr<const SystemSpeechRuntime> systemSpeechRuntime() const override {
        return workspace().systemSpeechRuntime();
    }
    std::uint64_t installedMemory() const override { return workspace().installedMemory(); }
    std::shared_ptr<const StreamingRecognizerKit> streamingKit() const override {
        return workspace().streamingKit();
    }
};

} // namespace orlune
