#pragma once

#include "Core/Engines/ModelAvailability.hpp"
#include "OrluneUI/Kit/KitCard.hpp"

#include <functional>
#include <optional>
#include <string>

namespace orlune {

class OrluneButton;

// What the model status card shows for one availability: a pure function of its inputs.
struct ModelStatusContent {
    enum class Progress {
        none,
        // A bar at `barValue` with the percentage text.
        determinate,
        // A spinner with the status label.
        indeterminate,
    };
    struct Action {
        QString title;
        std::string systemImage;
        bool operator==(const Action&) const = default;
    };

    std::string glyph;
    KitColor glyphColor = KitColor::fixed("#000000");
    QString name;
    QString statusLabel;
    // "Model status: " and the summary line.
    QString headerLabel;
    bool showsSeal = false;
    Progress progress = Progress::none;
    // 0...1; a progress that is not a finite number never reaches the bar as one.
    double barValue = 0;
    QString progressText;
    std::optional<QString> reason;
    // Only when the caller gave a download action.
    std::optional<Action> action;

    static ModelStatusContent from(const ModelAvailability& availability, bool hasDownload);
};

// Where one downloadable model stands, with the one action that fits (download, retry or
// re-download). Built from values; the action goes back to the caller. Identifiers: `idCard`
// for the card, `idPrefix` + "StatusText", "ProgressBar", "ProgressPercent", "DownloadButton".
class ModelStatusCard final : public KitCard {
    Q_OBJECT

public:
    ModelStatusCard(ModelAvailability availability, std::optional<QString> description,
                    QString idCard, QString idPrefix, std::function<void()> onDownload,
                    QWidget* parent = nullptr);

    const ModelStatusContent& content() const { return content_; }
    OrluneButton* button() const { return button_; }

private:
    ModelStatusContent content_;
    OrluneButton* button_ = nullptr;
};

} // namespace orlune
