// The transcription connection test row inside the API speech section, against a loopback
// transcription service the test runs: its outcomes with their texts, the time-out in virtual
// time over a held upload, Cancel, a configuration that cannot be tested, and the reset when
// the settings pane is left while a test runs.

#include "Core/Async/Handle.hpp"
#include "Core/Transcription/OnlineTranscriptionError.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "OrluneUI/Kit/SymbolView.hpp"
#include "Orlune_Vesk/Settings/SettingsText.hpp"
#include "Orlune_Vesk/Settings/TranscriptionConnectionTestRow.hpp"
#include "tests/Orlune_Vesk/Settings/OnlineTranscriptionSectionRig.hpp"
#include "tests/Support/Net/FakeTranscriptionService.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace orlune::settingspanetest {
namespace {

using testsupport::FakeTranscriptionService;
using testsupport::Reply;

// The section set up for the service with a saved key, as a user does it.
void setUp(SectionRig& rig, const FakeTranscriptionService& service) {
    OnlineTranscriptionSection& s = *rig.section;
    s.providerPicker()->setCurrentIndex(1);
    rig.settle();
    rig.replace(s.endpointField(), QString::fromStdString(service.url("/v1")));
    rig.type(s.keyRow()->field(), QStringLiteral("sk-loopback"));
    rig.click(s.keyRow()->saveButton());
    ASSERT_TRUE(rig.model->apiKeyConfigured());
    ASSERT_TRUE(s.testRow()->testButton()->isEnabled());
}

bool isTestingShown(const TranscriptionConnectionTestRow& row) {
    return row.testButton()->isHidden() && !row.progress()->isHidden() &&
           !row.cancelButton()->isHidden() && row.resultLine()->isHidden();
}

TEST(TranscriptionConnectionTestRow, ShowsEachOutcomeOfTheServiceWithItsText) {
    struct Case {
        const char* name;
        Reply reply;
        bool connected;
        std::string message;
        QString status;
    };
    const std::vector<Case> cases{
        {"silence", Reply{200, R"({"text":""})"}, true,
         TranscriptionAPIConnectionTest::kConnectedMessage,
         QStringLiteral("Connected \u00b7 silent audio accepted")},
        {"words", Reply{200, R"({"text":"hello there"})"}, false,
         TranscriptionAPIConnectionTest::kWordsForSilenceMessage,
         QStringLiteral("Connection test failed")},
        {"refused key", Reply{401, R"({"error":{"message":"no"}})"}, false,
         OnlineTranscriptionError(OnlineTranscriptionError::Kind::authentication).userMessage(),
         QStringLiteral("Connection test failed")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTranscriptionService service({c.reply});
        SectionRig rig;
        setUp(rig, service);
        TranscriptionConnectionTestRow& row = *rig.section->testRow();
        // The explanation is always there; no outcome before the first test.
        EXPECT_EQ(row.explanation()->text(),
                  QString::fromUtf8(TranscriptionAPIConnectionTest::kExplanation));
        EXPECT_TRUE(row.resultLine()->isHidden());

        service.hold();
        rig.click(row.testButton());
        ASSERT_TRUE(rig.waitUntil([&] { return service.held() == 1; }));
        EXPECT_TRUE(rig.model->isTestingConnection());
        EXPECT_TRUE(isTestingShown(row));
        EXPECT_EQ(row.progress()->accessibleName(),
                  QString::fromUtf8(TranscriptionConnectionTestRow::kProgressLabel));
        EXPECT_EQ(rig.section->statusRow()->value()->text(),
                  QStringLiteral("Testing connection..."));
        service.release();

        ASSERT_TRUE(rig.waitUntil([&] { return !rig.model->isTestingConnection(); }));
        EXPECT_FALSE(row.testButton()->isHidden());
        EXPECT_TRUE(row.cancelButton()->isHidden());
        ASSERT_FALSE(row.resultLine()->isHidden());
        EXPECT_EQ(row.result()->text(), settingsText(c.message));
        EXPECT_EQ(row.resultLine()->accessibleName(), settingsText(c.message));
        EXPECT_EQ(row.resultSymbol()->symbol(),
                  c.connected ? "checkmark.circle.fill" : "exclamationmark.triangle.fill");
        EXPECT_EQ(rig.section->statusRow()->value()->text(), c.status);
        ASSERT_EQ(service.count(), 1u);
        EXPECT_EQ(service.uploads().at(0).authorization, "Bearer sk-loopback");
    }
}

TEST(TranscriptionConnectionTestRow, AServerThatNeverAnswersTimesOutAfterTheConfiguredTime) {
    FakeTranscriptionService service;
    SectionRig rig;
    setUp(rig, service);
    rig.click(rig.section->disclosure());
    for (int i = 0; i < 23; ++i) {
        rig.click(rig.section->timeoutDecrease());
    }
    ASSERT_EQ(rig.model->timeoutSeconds(), 5);
    service.hold();
    TranscriptionConnectionTestRow& row = *rig.section->testRow();
    rig.click(row.testButton());
    ASSERT_TRUE(rig.waitUntil([&] { return service.held() == 1; }));

    rig.window.executor.advanceBy(std::chrono::milliseconds(4999));
    rig.settle();
    EXPECT_TRUE(isTestingShown(row));
    rig.window.executor.advanceBy(std::chrono::milliseconds(1));
    rig.settle();
    EXPECT_FALSE(rig.model->isTestingConnection());
    ASSERT_FALSE(row.resultLine()->isHidden());
    EXPECT_EQ(row.result()->text(),
              QStringLiteral("The connection test timed out. Check the server and model."));
    service.release();
}

TEST(TranscriptionConnectionTestRow, CancelEndsTheTestAtOnceAndItsLateOutcomeIsIgnored) {
    FakeTranscriptionService service;
    SectionRig rig;
    setUp(rig, service);
    service.hold();
    TranscriptionConnectionTestRow& row = *rig.section->testRow();
    rig.click(row.testButton());
    ASSERT_TRUE(rig.waitUntil([&] { return service.held() == 1; }));

    rig.click(row.cancelButton());
    EXPECT_FALSE(rig.model->isTestingConnection());
    EXPECT_FALSE(row.testButton()->isHidden());
    EXPECT_TRUE(row.progress()->isHidden());
    EXPECT_TRUE(row.cancelButton()->isHidden());
    EXPECT_TRUE(row.resultLine()->isHidden());

    service.release();
    ASSERT_TRUE(rig.waitUntil([&] { return service.held() == 0; }));
    for (int i = 0; i < 20; ++i) {
        rig.settle();
    }
    EXPECT_EQ(rig.model->connectionResult(), std::nullopt);
    EXPECT_TRUE(row.resultLine()->isHidden());
}

TEST(TranscriptionConnectionTestRow, AConfigurationThatCannotBeTestedFailsWithItsOwnMessage) {
    SectionRig rig;
    OnlineTranscriptionSection& s = *rig.section;
    s.providerPicker()->setCurrentIndex(1);
    rig.settle();
    // Plain http to a host on no local network is no usable endpoint.
    rig.replace(s.endpointField(), QStringLiteral("http://192.0.2.1/v1"));
    TranscriptionConnectionTestRow& row = *s.testRow();
    EXPECT_FALSE(row.testButton()->isEnabled());
    // Started anyway: the failure with the warning mark, and nothing sent.
    spawn(rig.window.executor, rig.model->testConnection());
    rig.settle();
    ASSERT_FALSE(row.resultLine()->isHidden());
    EXPECT_EQ(row.result()->text(), QStringLiteral("Enter a valid transcription API endpoint."));
    EXPECT_EQ(row.resultSymbol()->symbol(), "exclamationmark.triangle.fill");
}

// Runs the pane's clock and loop until `done`, for a server on another thread.
bool waitUntil(PaneRig& rig, const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) {
            return false;
        }
        rig.window.executor.runUntilIdle();
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    rig.settle();
    return true;
}

TEST(TranscriptionConnectionTestRow, LeavingThePaneWhileTestingCancelsAndComingBackShowsNoResult) {
    struct Case {
        const char* name;
        std::function<void(PaneRig&)> leave;
        std::function<void(PaneRig&)> comeBack;
    };
    const std::vector<Case> cases{
        {"hiding the pane", [](PaneRig& rig) { rig.pane->hide(); },
         [](PaneRig& rig) { rig.pane->show(); }},
        {"leaving the page", [](PaneRig& rig) { rig.pane->goBack(); },
         [](PaneRig& rig) { rig.pane->open(SettingsDestination::dictation); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTranscriptionService service;
        PaneRig rig(withSpeechSection());
        const auto model = std::dynamic_pointer_cast<OnlineTranscriptionSettings>(
            rig.settings.model->onlineTranscription());
        model->setProvider(OnlineTranscriptionProvider::openAICompatible);
        model->setEndpoint(service.url("/v1"));
        spawn(rig.window.executor, model->saveAPIKey(std::string("sk-pane")));
        rig.open(SettingsDestination::dictation);
        auto* test = rig.find(QStringLiteral("mac.settings.transcriptionTestConnection"));
        ASSERT_NE(test, nullptr);
        ASSERT_TRUE(test->isEnabled());
        service.hold();
        QTest::mouseClick(test, Qt::LeftButton);
        ASSERT_TRUE(waitUntil(rig, [&] { return service.held() == 1; }));
        // The pane rebuilding its page is no leaving: the test goes on.
        rig.pane->refreshNow();
        rig.settle();
        EXPECT_TRUE(model->isTestingConnection());

        c.leave(rig);
        rig.settle();
        EXPECT_FALSE(model->isTestingConnection());
        EXPECT_EQ(model->connectionResult(), std::nullopt);
        service.release();
        ASSERT_TRUE(waitUntil(rig, [&] { return service.held() == 0; }));
        c.comeBack(rig);
        rig.settle();
        EXPECT_EQ(model->connectionResult(), std::nullopt);
        auto* result = rig.find(QStringLiteral("mac.settings.transcriptionTestResult"));
        ASSERT_NE(result, nullptr);
        EXPECT_FALSE(result->isVisible());
        EXPECT_TRUE(
            rig.find(QStringLiteral("mac.settings.transcriptionTestConnection"))->isVisible());
    }
}

} // namespace
} // namespace orlune::settingspanetest
