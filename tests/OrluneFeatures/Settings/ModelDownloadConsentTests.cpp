#include "OrluneFeatures/Settings/MeteredDownloadPrompt.hpp"
#include "OrluneFeatures/Settings/ModelDownloadConsent.hpp"
#include "OrluneFeatures/Settings/PreferenceKeys.hpp"
#include "tests/Support/Settings/RecordingSettingsStore.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orlune {
namespace {

using Decision = UnattendedDownloadPolicy::Decision;
using WaitReason = UnattendedDownloadPolicy::WaitReason;

class ModelDownloadConsentTest : public testing::Test {
protected:
    void stored(std::optional<std::string> text) {
        store->setString(std::move(text), PreferenceKeys::consentedModelDownloads);
        store->forgetWrites();
    }
    int writes() const { return store->writesTo(PreferenceKeys::consentedModelDownloads); }

    std::shared_ptr<testsupport::RecordingSettingsStore> store =
        std::make_shared<testsupport::RecordingSettingsStore>();
    ModelDownloadConsent consent{store, std::string(PreferenceKeys::consentedModelDownloads)};
};

TEST_F(ModelDownloadConsentTest, TheStoredListIsReadLeniently) {
    const std::vector<std::pair<std::optional<std::string>, std::vector<std::string>>> cases = {
        {std::nullopt, {}},
        {"", {}},
        {" nemotron ,,parakeet", {"nemotron", "parakeet"}},
        {"\tmoonshine\t, ,", {"moonshine"}},
        {"nemotron,nemotron", {"nemotron", "nemotron"}},
        {"nemotron\n", {"nemotron\n"}},
    };
    for (const auto& [text, ids] : cases) {
        stored(text);
        EXPECT_EQ(consent.consentedIDs(), ids) << text.value_or("(absent)");
    }
}

TEST_F(ModelDownloadConsentTest, RecordingAppendsOnceAndTidiesTheList) {
    stored(" nemotron ,,parakeet");
    consent.record("  moonshine ");
    EXPECT_EQ(store->string(PreferenceKeys::consentedModelDownloads),
              "nemotron,parakeet,moonshine");
    EXPECT_EQ(writes(), 1);
    consent.record("parakeet");
    consent.record(" \t ");
    EXPECT_EQ(writes(), 1) << "a listed or blank identifier writes nothing";
}

TEST_F(ModelDownloadConsentTest, ConsentIsExact) {
    stored("nemotron");
    EXPECT_TRUE(consent.hasConsent("nemotron"));
    EXPECT_FALSE(consent.hasConsent(" nemotron"));
    EXPECT_FALSE(consent.hasConsent("Nemotron"));
    EXPECT_FALSE(consent.hasConsent("parakeet"));
}

TEST_F(ModelDownloadConsentTest, OnlyTheUsersApprovalRecordsConsent) {
    struct Case {
        std::optional<std::string> before;
        bool approved;
        bool allowed;
        std::optional<std::string> after;
    };
    const std::vector<Case> cases = {
        {std::nullopt, false, false, std::nullopt},    {"nemotron", false, false, "nemotron"},
        {std::nullopt, true, true, "parakeet"},        {"parakeet", false, true, "parakeet"},
        {"nemotron", true, true, "nemotron,parakeet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before.value_or("(none)") + (c.approved ? " approved" : " not approved"));
        stored(c.before);
        EXPECT_EQ(consent.allowsDownload("parakeet", c.approved), c.allowed);
        EXPECT_EQ(store->string(PreferenceKeys::consentedModelDownloads), c.after);
        EXPECT_EQ(writes(), c.before == c.after ? 0 : 1);
    }
}

TEST_F(ModelDownloadConsentTest, AnUnattendedDownloadNeedsConsentAndAnUnmeteredNetwork) {
    struct Case {
        std::optional<std::string> consented;
        UnattendedDownloadPolicy::Conditions conditions;
        std::optional<Decision> decision;
    };
    const std::vector<Case> cases = {
        {std::nullopt, {.networkIsExpensive = false}, std::nullopt},
        {std::nullopt, {.networkIsExpensive = true}, std::nullopt},
        {"moonshine", {.networkIsExpensive = false}, std::nullopt},
        {"nemotron", {.networkIsExpensive = false}, Decision::start()},
        {"nemotron", {.networkIsExpensive = true}, Decision::wait(WaitReason::metered)},
        {"nemotron",
         {.handheld = true, .networkIsExpensive = true},
         Decision::wait(WaitReason::handheld)},
    };
    for (const Case& c : cases) {
        stored(c.consented);
        EXPECT_EQ(consent.unattendedDecision("nemotron", c.conditions), c.decision)
            << c.consented.value_or("(none)") << " expensive " << c.conditions.networkIsExpensive;
        EXPECT_EQ(writes(), 0) << "deciding never records consent";
    }
}

TEST(UnattendedDownloadPolicyTests, DecisionsAreEqualByCaseAndReason) {
    EXPECT_EQ(Decision::start(), Decision::start());
    EXPECT_EQ(Decision::wait(WaitReason::metered), Decision::wait(WaitReason::metered));
    EXPECT_NE(Decision::wait(WaitReason::metered), Decision::wait(WaitReason::handheld));
    EXPECT_NE(Decision::wait(WaitReason::metered), Decision::start());
}

TEST(MeteredDownloadPromptTests, TheMessageNamesTheEngineAndTheSize) {
    EXPECT_EQ((MeteredDownloadPrompt{SpeechEngineKind::parakeet, "850 MB"}).message(),
              "Parakeet Unified (NVIDIA) needs about 850 MB. You're on a metered connection, so "
              "this may count against your data plan.");
    EXPECT_EQ((MeteredDownloadPrompt{SpeechEngineKind::moonshine, std::nullopt}).message(),
              "Moonshine v2 Medium needs several hundred megabytes. You're on a metered "
              "connection, so this may count against your data plan.");
    EXPECT_NE((MeteredDownloadPrompt{SpeechEngineKind::moonshine, std::nullopt}),
              (MeteredDownloadPrompt{SpeechEngineKind::moonshine, ""}));
}

} // namespace
} // namespace orlune
