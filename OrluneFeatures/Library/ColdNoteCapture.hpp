#pragma once

#include "Cleanup/Generative/RewriteGenerating.hpp"
#include "Cleanup/SystemModel/SystemLanguageModel.hpp"
#include "Core/Async/Executor.hpp"
#include "Core/Services/DateProviding.hpp"
#include "Core/Services/DictationStore.hpp"
#include "Core/Services/NoteCapturing.hpp"
#include "OrluneFeatures/Library/DictionaryViewModel.hpp"
#include "OrluneFeatures/Library/SnippetsViewModel.hpp"
#include "OrluneFeatures/Library/StyleViewModel.hpp"
#include "OrluneFeatures/Settings/SettingsViewModel.hpp"
#include "OrluneFeatures/Workspace/CleanupComposing.hpp"

#include <memory>
#include <string>

namespace orlune {

// Turns a spoken text into a saved, polished note without the workspace's library models: it
// makes its own dictionary, snippets and style models over the store and the settings store,
// and reads the one settings model of the process (never a second one over the same store).
// Each capture reloads the words and snippets first (through their chains), then polishes with
// the user's vocabulary and active style as the settings choose, keeping the spoken words when
// polishing fails.
//
// Main thread only; make it with std::make_shared.
class ColdNoteCapture final : public NoteCapturing,
                              public CleanupComposing,
                              public std::enable_shared_from_this<ColdNoteCapture> {
public:
    struct Inputs {
        // Required.
        std::shared_ptr<DictationStore> store;
        // The store is the in-memory fallback: captures are refused.
        bool storageDegraded = false;
        // Required: the settings model (its settings store also holds the styles).
        std::shared_ptr<const SettingsViewModel> settings;
        bool systemModelAvailable = false;
        // Required: the local rewrite model's generator.
        std::shared_ptr<RewriteGenerating> rewriteGenerator;
        // This platform's system language model when null.
        std::shared_ptr<const SystemLanguageModel> systemModel;
        // The system clock when null.
        std::shared_ptr<const DateProviding> clock;
        // Executor::main() when null.
        Executor* mainExecutor = nullptr;
    };

    // Makes the style model (built-in presets), the dictionary and the snippets models, which
    // start empty. Throws std::invalid_argument when a required input is missing.
    explicit ColdNoteCapture(Inputs inputs);

    // Does nothing.
    void prepare() override {}
    // See DictatedNoteCapture::capture; the refiner is made after the words and snippets were
    // reloaded, and the note is saved to the store.
    Task<Note> capture(std::string text) override;

    const SettingsViewModel& settings() const override { return *settings_; }
    std::shared_ptr<DictionaryViewModel> dictionary() const override { return dictionary_; }
    std::shared_ptr<SnippetsViewModel> snippets() const override { return snippets_; }
    std::shared_ptr<StyleViewModel> style() const override { return style_; }
    bool systemModelAvailable() const override { return systemModelAvailable_; }
    std::shared_ptr<RewriteGenerating> rewriteGenerator() const override {
        return rewriteGenerator_;
    }
    std::shared_ptr<const SystemLanguageModel> systemLanguageModel() const override {
        return systemModel_;
    }
    bool storageDegraded() const { return storageDegraded_; }

private:
    static Task<Note> captureRun(std::shared_ptr<ColdNoteCapture> self, std::string text);
    static Task<std::shared_ptr<TextRefining>>
    refinerAfterLoads(std::shared_ptr<ColdNoteCapture> self);
    static Task<void> saveNote(std::shared_ptr<DictationStore> store, Note note);

    std::shared_ptr<const SettingsViewModel> settings_;
    std::shared_ptr<DictionaryViewModel> dictionary_;
    std::shared_ptr<SnippetsViewModel> snippets_;
    std::shared_ptr<StyleViewModel> style_;
    bool systemModelAvailable_;
    std::shared_ptr<RewriteGenerating> rewriteGenerator_;
    std::shared_ptr<const SystemLanguageModel> systemModel_;
    std::shared_ptr<DictationStore> store_;
    bool storageDegraded_;
    std::shared_ptr<const DateProviding> clock_;
};

} // namespace orlune
