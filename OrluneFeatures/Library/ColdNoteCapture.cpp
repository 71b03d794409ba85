/*
 * Builds the models a note capture needs from one set of inputs and turns spoken text into a
 * stored note. A capture hands two steps to DictatedNoteCapture, which decides when they run: one
 * reloads the words and then the snippets before making the refiner, the other writes the note to
 * the store. The coroutines are static and take shared pointers by value, so the object or store
 * they use lives until they end.
 */
#include "OrluneFeatures/Library/ColdNoteCapture.hpp"

#include "Core/Clock/SystemDateProvider.hpp"
#include "OrluneFeatures/Library/DictatedNoteCapture.hpp"

#include <stdexcept>
#include <utility>

namespace orlune {

namespace {

// Fills in the defaults in place and returns the same object, so the initializers that follow the
// first one see a usable clock and executor.
ColdNoteCapture::Inputs& checked(ColdNoteCapture::Inputs& inputs) {
    if (!inputs.store || !inputs.settings || !inputs.rewriteGenerator) {
        throw std::invalid_argument(
            "the note capture needs a store, the settings model and a rewrite generator");
    }
    if (!inputs.clock) {
        inputs.clock = std::make_shared<SystemDateProvider>();
    }
    if (inputs.mainExecutor == nullptr) {
        inputs.mainExecutor = &Executor::main();
    }
    return inputs;
}

} // namespace

// Members are initialized in the order of their declaration, so settings_ must stay first: its
// initializer runs the checks. The store and the clock are copied into the two models before they
// are moved into their own members, and the style model reads settings_ because inputs.settings is
// empty by then.
ColdNoteCapture::ColdNoteCapture(Inputs inputs)
    : settings_(std::move(checked(inputs).settings))
    , dictionary_(
          std::make_shared<DictionaryViewModel>(inputs.store, *inputs.mainExecutor, inputs.clock))
    , snippets_(
          std::make_shared<SnippetsViewModel>(inputs.store, *inputs.mainExecutor, inputs.clock))
    , style_(std::make_shared<StyleViewModel>(settings_->settings(), StylePreset::builtIns()))
    , systemModelAvailable_(inputs.systemModelAvailable)
    , rewriteGenerator_(std::move(inputs.rewriteGenerator))
    , systemModel_(std::move(inputs.systemModel))
    , store_(std::move(inputs.store))
    , storageDegraded_(inputs.storageDegraded)
    , clock_(std::move(inputs.clock)) {}

Task<Note> ColdNoteCapture::capture(std::string text) {
    return captureRun(shared_from_this(), std::move(text));
}

Task<Note> ColdNoteCapture::captureRun(std::shared_ptr<ColdNoteCapture> self, std::string text) {
    DictatedNoteCapture::Steps steps{
        [self] { return refinerAfterLoads(self); },
        [store = self->store_](Note note) { return saveNote(store, std::move(note)); },
    };
    Task<Note> capture =
        DictatedNoteCapture::capture(std::move(text), self->storageDegraded_,
                                     self->style_->active(), std::move(steps), self->clock_->now());
    co_return co_await std::move(capture);
}

Task<std::shared_ptr<TextRefining>>
ColdNoteCapture::refinerAfterLoads(std::shared_ptr<ColdNoteCapture> self) {
    Task<void> words = self->dictionary_->enqueue(self->dictionary_->load());
    co_await std::move(words);
    Task<void> snippets = self->snippets_->enqueue(self->snippets_->load());
    co_await std::move(snippets);
    co_return self->makeRefiner();
}

Task<void> ColdNoteCapture::saveNote(std::shared_ptr<DictationStore> store, Note note) {
    co_await store->upsertNote(std::move(note));
}

} // namespace orlune
