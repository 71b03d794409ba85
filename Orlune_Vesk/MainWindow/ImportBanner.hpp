#pragma once

#include "OrluneUI/Kit/OrluneFeedbackBanner.hpp"
#include "Orlune_Vesk/App/AudioImportStatus.hpp"

#include <QString>
#include <optional>

namespace orlune {

// What the notices column shows for an audio import: none while idle, the importing notice
// with "Cancel Import" while it runs and can be stopped, then the outcome (a cancelled import says
// so) with "Dismiss" until the user dismisses it or a new import starts. Failed files are only
// counted, never named. A value.
struct ImportBanner {
    static constexpr const char* kCancelTitle = "Cancel Import";

    OrluneFeedbackTone tone = OrluneFeedbackTone::info;
    QString title;
    QString message;
    // "Cancel Import" while it runs, "Dismiss" once it has ended.
    std::optional<QString> actionTitle;
    OrluneFeedbackActionLayout actionLayout = OrluneFeedbackActionLayout::stacked;

    // `cancellable`: the import shown runs here and can still be stopped.
    static std::optional<ImportBanner> of(const AudioImportStatus& status, bool cancellable);
    bool operator==(const ImportBanner&) const = default;
};

} // namespace orlune
