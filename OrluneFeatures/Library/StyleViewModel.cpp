/*
 * Builds the style list on demand from the defaults and the customization, and applies edits to
 * the latter. An edit changes customization_ in place and then calls customizationChanged(), which
 * notifies observers and writes the whole customization as JSON. active_ is a copy of a resolved
 * preset, so edits that must update it go on to refreshActive() or select(); both look the id up
 * in presets() and so have to run after the change. The undo record lives in memory only and ends
 * with the model.
 */
#include "OrluneFeatures/Library/StyleViewModel.hpp"

#include "Core/Base/Uuid.hpp"
#include "Core/Errors/ErrorDescription.hpp"
#include "Core/Json/JsonCoding.hpp"
#include "Core/Log/OrluneLog.hpp"
#include "Core/Text/Trimming.hpp"
#include "OrluneFeatures/Library/LibraryText.hpp"
#include "OrluneFeatures/Settings/PreferenceKeys.hpp"

#include <algorithm>
#include <exception>
#include <utility>

namespace orlune {

namespace {

const Logger& styleLog() {
    return OrluneLog::category("Style");
}

// Reduces a blank instruction to none, so callers deal with one form of "no instruction": "  Be
// brief " gives "Be brief", and "   " gives nothing.
std::optional<std::string> cleanedInstruction(const std::optional<std::string>& instruction) {
    if (!instruction) {
        return std::nullopt;
    }
    std::string trimmed = text::trimmed(*instruction);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    return trimmed;
}

// The result points into `presets`, so callers hold the vector in a local while they use it;
// presets() returns a fresh vector by value.
const StylePreset* findPreset(const std::vector<StylePreset>& presets, std::string_view id) {
    const auto it = std::find_if(presets.begin(), presets.end(),
                                 [id](const StylePreset& p) { return p.id() == id; });
    return it == presets.end() ? nullptr : &*it;
}

StylePreset initialActive(const std::vector<StylePreset>& presets,
                          const std::optional<std::string>& storedID) {
    if (presets.empty()) {
        return StylePreset::standard();
    }
    // A stored id that matches no preset falls through to the first one. The stale id stays in the
    // store until select() writes another.
    if (storedID) {
        if (const StylePreset* stored = findPreset(presets, *storedID)) {
            return *stored;
        }
    }
    return presets.front();
}

} // namespace

// Members initialise in the order the class declares them: active_ is resolved from defaults_ and
// customization_, so it comes after both, and settings_ comes last because the earlier
// initialisers still read through `settings` before it is moved from. `settings` must not be null.
StyleViewModel::StyleViewModel(std::shared_ptr<SettingsStore> settings,
                               std::vector<StylePreset> defaults)
    : defaults_(std::move(defaults))
    , customization_(loadCustomization(*settings))
    , active_(initialActive(customization_.resolvedStyles(defaults_),
                            settings->string(PreferenceKeys::styleActiveID)))
    , settings_(std::move(settings)) {}

StyleCustomization StyleViewModel::loadCustomization(SettingsStore& settings) {
    const std::optional<std::string> stored = settings.string(PreferenceKeys::styleCustomization);
    if (!stored) {
        return StyleCustomization::empty();
    }
    // Unreadable text also stays under its own key until an edit replaces it, so each model made
    // before then logs and copies it again.
    try {
        return decodeJsonText<StyleCustomization>(*stored);
    } catch (...) {
        const std::string why = errorDescription(std::current_exception());
        // Kept aside first: the next edit writes the customization anew.
        settings.setString(*stored, PreferenceKeys::styleCustomizationUnreadable);
        styleLog().error("stored style customization unreadable, kept under " +
                         std::string(PreferenceKeys::styleCustomizationUnreadable) + ": " + why);
        return StyleCustomization::empty();
    }
}

std::vector<StylePreset> StyleViewModel::presets() const {
    return customization_.resolvedStyles(defaults_);
}

std::optional<DeletionKey> StyleViewModel::lastDeletedKey() const {
    // lastDeletedKey_ keeps its old value after the record is cleared, so it counts only while a
    // record exists.
    return lastDeleted_ ? std::optional(lastDeletedKey_) : std::nullopt;
}

void StyleViewModel::setActive(StylePreset preset) {
    // Compares the presets rather than their ids, because refreshActive() passes one with the same
    // id and possibly a new instruction.
    if (preset == active_) {
        return;
    }
    active_ = std::move(preset);
    observation_.notify(Property::active);
}

// Called once an edit is complete: delete_() removes both the style and its override first, so one
// notification and one write cover the two.
void StyleViewModel::customizationChanged() {
    observation_.notify(Property::customization);
    persistCustomization();
}

void StyleViewModel::persistCustomization() {
    std::string text;
    try {
        text = encodeJsonText(customization_);
    } catch (...) {
        styleLog().error("encoding the style customization failed: " +
                         errorDescription(std::current_exception()));
        // The store keeps its previous text while the edit stays in memory; the next successful
        // write includes it, since the whole customization is encoded each time.
        return;
    }
    settings_->setString(std::move(text), PreferenceKeys::styleCustomization);
}

void StyleViewModel::select(std::string_view id) {
    const std::vector<StylePreset> resolved = presets();
    const StylePreset* preset = findPreset(resolved, id);
    if (preset == nullptr) {
        return;
    }
    // Has to be worked out before setActive() overwrites active_. Selecting the current id again
    // can still refresh the copy, but writes nothing to the store.
    const bool changed = preset->id() != active_.id();
    setActive(*preset);
    if (changed) {
        settings_->setString(preset->id(), PreferenceKeys::styleActiveID);
    }
}

// Replaces the copy in active_ after an instruction edit; otherwise active() would go on returning
// the old instruction. The id is unchanged, so the store needs no write here.
void StyleViewModel::refreshActive(const std::string& id) {
    if (id != active_.id()) {
        return;
    }
    const std::vector<StylePreset> resolved = presets();
    if (const StylePreset* preset = findPreset(resolved, id)) {
        setActive(*preset);
    }
}

bool StyleViewModel::isDuplicateName(std::string_view name,
                                     std::optional<std::string> excludingID) const {
    const std::string key = LibraryText::key(name);
    if (key.empty()) {
        return false;
    }
    const std::vector<StylePreset> resolved = presets();
    return std::any_of(resolved.begin(), resolved.end(), [&](const StylePreset& preset) {
        // With no `excludingID` the id comparison holds for every preset, so all names are
        // checked.
        return preset.id() != excludingID && LibraryText::folded(preset.name()) == key;
    });
}

std::optional<StylePreset> StyleViewModel::addCustom(std::string name,
                                                     std::optional<std::string> instruction) {
    std::string trimmed = text::trimmed(name);
    if (trimmed.empty() || isDuplicateName(trimmed)) {
        return std::nullopt;
    }
    StylePreset preset(std::string(StylePreset::customIDPrefix) + Uuid::random().uuidString(),
                       std::move(trimmed), cleanedInstruction(instruction));
    // The style must be in the list before select(), which ignores an id it cannot find in
    // presets().
    customization_.customStyles.push_back(preset);
    customizationChanged();
    select(preset.id());
    return preset;
}

bool StyleViewModel::isActive(const StylePreset& preset) const {
    return preset.id() == active_.id();
}

bool StyleViewModel::isCustom(const StylePreset& preset) const {
    return std::any_of(customization_.customStyles.begin(), customization_.customStyles.end(),
                       [&](const StylePreset& custom) { return custom.id() == preset.id(); });
}

bool StyleViewModel::isEdited(const StylePreset& preset) const {
    return customization_.instructionOverrides.contains(preset.id());
}

void StyleViewModel::setInstruction(const StylePreset& preset,
                                    std::optional<std::string> instruction) {
    std::optional<std::string> value = cleanedInstruction(instruction);
    auto& styles = customization_.customStyles;
    const auto custom = std::find_if(styles.begin(), styles.end(),
                                     [&](const StylePreset& s) { return s.id() == preset.id(); });
    // Once an override exists it hides the style's own instruction, so the edit has to go to the
    // override to take effect.
    if (custom != styles.end() && !isEdited(preset)) {
        custom->setInstruction(std::move(value));
    } else {
        // An empty string stands for "no instruction" here. Erasing the entry instead would bring
        // the preset's own instruction back, which is what resetInstruction() does.
        customization_.instructionOverrides[preset.id()] = value.value_or("");
    }
    customizationChanged();
    refreshActive(preset.id());
}

void StyleViewModel::resetInstruction(const StylePreset& preset) {
    // Nothing was erased, so there is no change to announce or write.
    if (customization_.instructionOverrides.erase(preset.id()) == 0) {
        return;
    }
    customizationChanged();
    refreshActive(preset.id());
}

void StyleViewModel::setLastDeleted(std::optional<DeletedStyle> record) {
    const bool changed = !(record == lastDeleted_);
    lastDeleted_ = std::move(record);
    if (lastDeleted_) {
        // Each deletion gets a new number, 1 for the first and 2 for the second, so a late
        // clearLastDeleted() for key 1 leaves the second record alone.
        lastDeletedKey_ = DeletionKey{++deletions_};
    }
    // A new deletion is a new undo offer even when it equals the last one.
    if (changed || lastDeleted_) {
        observation_.notify(Property::lastDeleted);
    }
}

void StyleViewModel::delete_(const StylePreset& preset) {
    auto& styles = customization_.customStyles;
    const auto custom = std::find_if(styles.begin(), styles.end(),
                                     [&](const StylePreset& s) { return s.id() == preset.id(); });
    if (custom == styles.end()) {
        return;
    }
    const auto index = static_cast<std::int64_t>(custom - styles.begin());
    const bool wasActive = preset.id() == active_.id();
    // Copied because erasing the element invalidates `custom`, and the id is still needed to drop
    // the override.
    const std::string id = custom->id();
    styles.erase(custom);
    customization_.instructionOverrides.erase(id);
    customizationChanged();
    if (wasActive) {
        select(defaults_.empty() ? StylePreset::standard().id() : defaults_.front().id());
    }
    setLastDeleted(DeletedStyle{preset, index, wasActive});
}

void StyleViewModel::undoDelete() {
    if (!lastDeleted_) {
        return;
    }
    DeletedStyle record = std::move(*lastDeleted_);
    // Moving the value out leaves the optional engaged, so it is reset explicitly; a second
    // undoDelete() then returns early.
    lastDeleted_.reset();
    observation_.notify(Property::lastDeleted);
    auto& styles = customization_.customStyles;
    // The list may have shrunk since the deletion: a style removed from index 2 goes back at index
    // 1 if only one custom style is left.
    const auto at = std::min<std::int64_t>(record.index, static_cast<std::int64_t>(styles.size()));
    styles.insert(styles.begin() + at, record.preset);
    customizationChanged();
    // Reselects the style even if another was chosen after the deletion. It runs after the
    // insertion so that select() can find the id.
    if (record.wasActive) {
        select(record.preset.id());
    }
}

void StyleViewModel::clearLastDeleted(DeletionKey key) {
    if (!lastDeleted_ || !(lastDeletedKey_ == key)) {
        return;
    }
    lastDeleted_.reset();
    observation_.notify(Property::lastDeleted);
}

} // namespace orlune
