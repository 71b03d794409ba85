// What the notices column says of an import in each state: titles, plural rules, tones and
// the action.

#include "Orlune_Vesk/MainWindow/ImportBanner.hpp"

#include <gtest/gtest.h>

namespace orlune {
namespace {

TEST(ImportBannerTexts, EachStateWithItsPluralRules) {
    using Tone = OrluneFeedbackTone;
    struct Case {
        AudioImportStatus status;
        Tone tone;
        const char* title;
        const char* message;
        bool dismiss;
    };
    const char* running = "Transcribing and polishing audio for your Library.";
    const Case cases[] = {
        {AudioImportStatus::importing(1), Tone::info, "Importing recording", running, false},
        {AudioImportStatus::importing(0), Tone::info, "Importing 0 recordings", running, false},
        {AudioImportStatus::importing(4), Tone::info, "Importing 4 recordings", running, false},
        {AudioImportStatus::importing(12000), Tone::info, "Importing 12000 recordings", running,
         false},
        {AudioImportStatus::finished({1, 0}), Tone::success, "Import complete",
         "Added 1 recording to your Library.", true},
        {AudioImportStatus::finished({0, 0}), Tone::success, "Import complete",
         "Added 0 recordings to your Library.", true},
        {AudioImportStatus::finished({3, 0}), Tone::success, "Import complete",
         "Added 3 recordings to your Library.", true},
        {AudioImportStatus::finished({3, 1}), Tone::warning, "Import finished with issues",
         "Added 3; 1 file could not be imported.", true},
        {AudioImportStatus::finished({2, 2}), Tone::warning, "Import finished with issues",
         "Added 2; 2 files could not be imported.", true},
        {AudioImportStatus::finished({0, 3}), Tone::warning, "Import finished with issues",
         "Added 0; 3 files could not be imported.", true},
    };
    for (const Case& c : cases) {
        const std::optional<ImportBanner> banner = ImportBanner::of(c.status);
        ASSERT_TRUE(banner.has_value()) << c.title;
        EXPECT_EQ(banner->tone, c.tone) << c.title;
        EXPECT_EQ(banner->title, QString::fromUtf8(c.title));
        EXPECT_EQ(banner->message, QString::fromUtf8(c.message));
        EXPECT_EQ(banner->actionTitle.has_value(), c.dismiss) << c.title;
        if (c.dismiss) {
            EXPECT_EQ(*banner->actionTitle, "Dismiss");
            EXPECT_EQ(banner->actionLayout, OrluneFeedbackActionLayout::inline_);
        } else {
            EXPECT_EQ(banner->actionLayout, OrluneFeedbackActionLayout::stacked);
        }
    }
    EXPECT_EQ(ImportBanner::of(AudioImportStatus{}), std::nullopt);
}

} // namespace
} // namespace orlune
