#pragma once

#include "OrluneUI/Kit/OrluneFeedbackBanner.hpp"
#include "Orlune_Vesk/App/AudioImportStatus.hpp"

#include <QString>
#include <optional>

namespace orlune {

// What the notices column shows for an audio import: none while idle, the importing notice
// while it runs, then the outcome with "Dismiss" until the user dismisses it or a new import
// starts. Failed files are only counted, never named. A value.
struct ImportBanner {
    OrluneFeedbackTone tone = OrluneFeedbackTone::info;
    QString title;
    QString message;
    // "Dismiss" for a finished import.
    std::optional<QString> actionTitle;
    OrluneFeedbackActionLayout actionLayout = OrluneFeedbackActionLayout::stacked;

    static std::optional<ImportBanner> of(const AudioImportStatus& status);
    bool operator==(const ImportBanner&) const = default;
};

} // namespace orlune
