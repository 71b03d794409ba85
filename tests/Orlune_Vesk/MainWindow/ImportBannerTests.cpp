// What the notices column says of an import in each state: titles, plural rules, tones and
// the action.

#include "Orlune_Vesk/MainWindow/ImportBanner.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace orlune {
namespace {

TEST(ImportBannerTexts, EachStateWithItsPluralRules) {
    using Tone = OrluneFeedbackTone;
    struct Case {
        AudioImportStatus status;
        Tone tone;
        const char* title;
        const char* message;
        // "Dismiss", "Cancel Import" or none.
        const char* action;
    };
    const char* running = "Transcribing and polishing audio for your Library.";
    const Case cases[] = {
        {AudioImportStatus::importing(1), Tone::info, "Importing recording", running,
         "Cancel Import"},
        {AudioImportStatus::importing(0), Tone::info, "Importing 0 recordings", running,
         "Cancel Import"},
        {AudioImportStatus::importing(4), Tone::info, "Importing 4 recordings", running,
         "Cancel Import"},
        {AudioImportStatus::importing(12000), Tone::info, "Importing 12000 recordings", running,
         "Cancel Import"},
        {AudioImportStatus::finished({1, 0}), Tone::success, "Import complete",
         "Added 1 recording to your Library.", "Dismiss"},
        {AudioImportStatus::finished({0, 0}), Tone::success, "Import complete",
         "Added 0 recordings to your Library.", "Dismiss"},
        {AudioImportStatus::finished({3, 0}), Tone::success, "Import complete",
         "Added 3 recordings to your Library.", "Dismiss"},
        {AudioImportStatus::finished({3, 1}), Tone::warning, "Import finished with issues",
         "Added 3; 1 file could not be imported.", "Dismiss"},
        {AudioImportStatus::finished({2, 2}), Tone::warning, "Import finished with issues",
         "Added 2; 2 files could not be imported.", "Dismiss"},
        {AudioImportStatus::finished({0, 3}), Tone::warning, "Import finished with issues",
         "Added 0; 3 files could not be imported.", "Dismiss"},
        // Cancelled by the user: said so, whatever the counts.
        {AudioImportStatus::finished({0, 3}, true), Tone::info, "Import cancelled",
         "No recordings were added to your Library.", "Dismiss"},
        {AudioImportStatus::finished({1, 2}, true), Tone::info, "Import cancelled",
         "Added 1 recording before the import stopped.", "Dismiss"},
        {AudioImportStatus::finished({2, 1}, true), Tone::info, "Import cancelled",
         "Added 2 recordings before the import stopped.", "Dismiss"},
    };
    for (const Case& c : cases) {
        const std::optional<ImportBanner> banner = ImportBanner::of(c.status, true);
        ASSERT_TRUE(banner.has_value()) << c.title;
        EXPECT_EQ(banner->tone, c.tone) << c.title;
        EXPECT_EQ(banner->title, QString::fromUtf8(c.title));
        EXPECT_EQ(banner->message, QString::fromUtf8(c.message));
        ASSERT_TRUE(banner->actionTitle.has_value()) << c.title;
        EXPECT_EQ(*banner->actionTitle, QString::fromUtf8(c.action));
        EXPECT_EQ(banner->actionLayout, std::string_view(c.action) == "Dismiss"
                                            ? OrluneFeedbackActionLayout::inline_
                                            : OrluneFeedbackActionLayout::stacked);
    }
    EXPECT_EQ(ImportBanner::of(AudioImportStatus{}, false), std::nullopt);
    // An import that cannot be stopped here (or was already told to stop) offers no button.
    const std::optional<ImportBanner> stuck =
        ImportBanner::of(AudioImportStatus::importing(2), false);
    ASSERT_TRUE(stuck.has_value());
    EXPECT_EQ(stuck->actionTitle, std::nullopt);
}

} // namespace
} // namespace orlune
