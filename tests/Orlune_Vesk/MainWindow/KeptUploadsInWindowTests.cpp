// History's list of the recordings failed uploads kept, over the real workspace and its kept
// folder: reachable from the window without a tray, each discarded on its own, the list gone
// once nothing waits, and a send that cannot go out keeping the recording with its reason.

#include "OrluneSpeech/Online/KeptUploadRecordings.hpp"
#include "OrluneUI/Kit/OrluneButton.hpp"
#include "Orlune_Vesk/Panes/History/KeptUploadsSection.hpp"
#include "tests/OrluneUI/Kit/KitTestSupport.hpp"
#include "tests/Orlune_Vesk/MainWindow/WindowRig.hpp"
#include "tests/Support/Process/ScopedEnvironment.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace orlune::windowtest {
namespace {

// The workspace keeps its recordings in the caches: a private one for the test.
struct KeptRig {
    testsupport::TempDirectory caches{"orlune-kept-caches"};
    testsupport::ScopedEnvironment environment{{{"XDG_CACHE_HOME", caches.path().string()}}};
    WindowRig rig;

    std::filesystem::path keep() {
        const std::filesystem::path take = caches.path() / (Uuid::random().uuidString() + ".m4a");
        std::ofstream(take) << std::string(2048, 'a');
        return rig.model->workspace()->keptUploads()->keep(take);
    }
    KeptUploadsSection* section() {
        return rig.window->paneView()->findChild<KeptUploadsSection*>();
    }
};

TEST(KeptUploadsInWindow, HistoryListsEveryKeptRecordingAndDiscardsEachOnItsOwn) {
    KeptRig k;
    const std::filesystem::path first = k.keep();
    const std::filesystem::path second = k.keep();
    k.rig.open();
    KeptUploadsSection* section = k.section();
    ASSERT_NE(section, nullptr) << "History has no place for kept recordings";
    EXPECT_TRUE(section->isVisibleTo(k.rig.window.get()));
    ASSERT_EQ(section->recordings().size(), 2u);
    ASSERT_NE(section->sendAgainButton(0), nullptr);
    EXPECT_EQ(section->sendAgainButton(0)->accessibleName(), QStringLiteral("Send again"));
    EXPECT_FALSE(section->sendAgainButton(0)->accessibleDescription().isEmpty())
        << "two rows' buttons read alike";

    const std::filesystem::path discarded = section->recordings().front();
    test::pressAccessibly(section->discardButton(0));
    k.rig.settle();
    EXPECT_FALSE(std::filesystem::exists(discarded));
    ASSERT_EQ(section->recordings().size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(section->recordings().front()));

    test::pressAccessibly(section->discardButton(0));
    k.rig.settle();
    EXPECT_TRUE(section->recordings().empty());
    EXPECT_FALSE(section->isVisibleTo(k.rig.window.get())) << "an empty list stays on screen";
    EXPECT_FALSE(std::filesystem::exists(first));
    EXPECT_FALSE(std::filesystem::exists(second));
}

TEST(KeptUploadsInWindow, ASendThatCannotGoOutKeepsTheRecordingAndSaysWhy) {
    KeptRig k;
    const std::filesystem::path recording = k.keep();
    k.rig.open();
    KeptUploadsSection* section = k.section();
    ASSERT_NE(section, nullptr);
    // No online speech is set up here: the send fails.
    section->sendAgain(recording);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (section->failureText(0).isEmpty() && std::chrono::steady_clock::now() < deadline) {
        k.rig.settle();
    }
    EXPECT_FALSE(section->failureText(0).isEmpty()) << "the row does not say why the send failed";
    EXPECT_TRUE(std::filesystem::exists(recording));
    ASSERT_EQ(section->recordings().size(), 1u);
    EXPECT_TRUE(section->sendAgainButton(0)->isEnabled()) << "it can be tried again";
    EXPECT_TRUE(k.rig.model->workspace()->dictations().empty());
}

} // namespace
} // namespace orlune::windowtest
