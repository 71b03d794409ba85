#pragma once

#include "Core/Async/ObservationRegistrar.hpp"
#include "Core/Log/Logger.hpp"
#include "Core/Services/SettingsStore.hpp"
#include "Core/Styles/StyleCustomization.hpp"
#include "Core/Styles/StylePreset.hpp"
#include "OrluneFeatures/Library/DeletedStyle.hpp"
#include "OrluneFeatures/Library/DeletionKey.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlune {

// The polishing styles: the built-in presets, the user's custom styles and instruction
// overrides (kept as JSON under "orlune.style.customization"), the active style (its id under
// "orlune.style.activeID") and one undo of the last deleted custom style. Every operation is
// synchronous and has written the settings store before it returns; nothing here fails.
//
// A stored customization that cannot be read is logged and copied aside under
// "orlune.style.customization.unreadable" when the model is made, so the next edit, which
// writes the customization anew, cannot destroy it.
//
// Main thread only. Two models over one settings store do not see each other's changes; each
// reads the store only when it is made.
class StyleViewModel {
public:
    enum class Property { customization, active, lastDeleted };

    // Reads the customization and the active id; writes nothing (but the copy above).
    StyleViewModel(std::shared_ptr<SettingsStore> settings, std::vector<StylePreset> defaults);
    StyleViewModel(const StyleViewModel&) = delete;
    StyleViewModel& operator=(const StyleViewModel&) = delete;

    Subscription observe(Property property, std::function<void()> observer) const {
        return observation_.observe(property, std::move(observer));
    }

    const std::vector<StylePreset>& defaults() const { return defaults_; }
    const StyleCustomization& customization() const { return customization_; }
    // The defaults, then the custom styles, each with its instruction override applied.
    std::vector<StylePreset> presets() const;
    // The style polishing uses; always one of presets() unless there are none (then standard).
    const StylePreset& active() const { return active_; }
    const std::optional<DeletedStyle>& lastDeleted() const { return lastDeleted_; }
    std::optional<DeletionKey> lastDeletedKey() const;

    // Makes the preset with that id active and stores the id when it changes; an unknown id
    // changes nothing.
    void select(std::string_view id);
    void select(const StylePreset& preset) { select(preset.id()); }
    // Adds a custom style of the trimmed name (a blank instruction is none), selects it and
    // returns it; none for a blank name or one any preset has (ignoring case).
    std::optional<StylePreset> addCustom(std::string name, std::optional<std::string> instruction);
    // Whether a preset other than `excludingID` has the name, ignoring case and surrounding
    // blanks; false for a blank name.
    bool isDuplicateName(std::string_view name,
                         std::optional<std::string> excludingID = std::nullopt) const;
    bool isActive(const StylePreset& preset) const;
    bool isCustom(const StylePreset& preset) const;
    // Whether the preset has an instruction override (also an empty one).
    bool isEdited(const StylePreset& preset) const;
    // A custom style without an override changes its own instruction; any other preset gets an
    // override (an empty one for none).
    void setInstruction(const StylePreset& preset, std::optional<std::string> instruction);
    // Removes the preset's override, so its own instruction applies again.
    void resetInstruction(const StylePreset& preset);
    // Deletes a custom style (built-in presets stay); the active one hands over to the first
    // default.
    void delete_(const StylePreset& preset);
    // Puts the last deleted style back at its place (or at the end) and reselects it when it
    // was active.
    void undoDelete();
    // Forgets the undo record when it is the one of deletion `key`.
    void clearLastDeleted(DeletionKey key);

    // The customization stored in `settings`; empty when there is none or it cannot be read
    // (then logged and copied aside).
    static StyleCustomization loadCustomization(SettingsStore& settings);

private:
    void persistCustomization();
    void refreshActive(const std::string& id);
    void setActive(StylePreset preset);
    void customizationChanged();
    void setLastDeleted(std::optional<DeletedStyle> record);

    ObservationRegistrar<Property> observation_;
    std::vector<StylePreset> defaults_;
    StyleCustomization customization_;
    StylePreset active_;
    std::optional<DeletedStyle> lastDeleted_;
    DeletionKey lastDeletedKey_;
    std::uint64_t deletions_ = 0;
    std::shared_ptr<SettingsStore> settings_;
};

} // namespace orlune
