#include "Orlune_Vesk/MainWindow/ImportBanner.hpp"

namespace orlune {

std::optional<ImportBanner> ImportBanner::of(const AudioImportStatus& status, bool cancellable) {
    // Plain decimal numbers, no grouping.
    const auto n = [](int value) { return QString::number(value); };
    switch (status.kind) {
    case AudioImportStatus::Kind::idle:
        return std::nullopt;
    case AudioImportStatus::Kind::importing:
        return ImportBanner{
            .tone = OrluneFeedbackTone::info,
            .title = status.fileCount == 1
                         ? QStringLiteral("Importing recording")
                         : QStringLiteral("Importing %1 recordings").arg(n(status.fileCount)),
            .message = QStringLiteral("Transcribing and polishing audio for your Library."),
            .actionTitle = cancellable ? std::optional<QString>(QString::fromUtf8(kCancelTitle))
                                       : std::nullopt,
            .actionLayout = OrluneFeedbackActionLayout::stacked,
        };
    case AudioImportStatus::Kind::finished:
        if (status.cancelled) {
            return ImportBanner{
                .tone = OrluneFeedbackTone::info,
                .title = QStringLiteral("Import cancelled"),
                .message = status.imported == 0
                               ? QStringLiteral("No recordings were added to your Library.")
                               : QStringLiteral("Added %1 recording%2 before the import stopped.")
                                     .arg(n(status.imported),
                                          status.imported == 1 ? QString() : QStringLiteral("s")),
                .actionTitle = QStringLiteral("Dismiss"),
                .actionLayout = OrluneFeedbackActionLayout::inline_,
            };
        }
        if (status.failed == 0) {
            return ImportBanner{
                .tone = OrluneFeedbackTone::success,
                .title = QStringLiteral("Import complete"),
                .message = QStringLiteral("Added %1 recording%2 to your Library.")
                               .arg(n(status.imported),
                                    status.imported == 1 ? QString() : QStringLiteral("s")),
                .actionTitle = QStringLiteral("Dismiss"),
                .actionLayout = OrluneFeedbackActionLayout::inline_,
            };
        }
        return ImportBanner{
            .tone = OrluneFeedbackTone::warning,
            .title = QStringLiteral("Import finished with issues"),
            .message = QStringLiteral("Added %1; %2 file%3 could not be imported.")
                           .arg(n(status.imported), n(status.failed),
                                status.failed == 1 ? QString() : QStringLiteral("s")),
            .actionTitle = QStringLiteral("Dismiss"),
            .actionLayout = OrluneFeedbackActionLayout::inline_,
        };
    }
    return std::nullopt;
}

} // namespace orlune
