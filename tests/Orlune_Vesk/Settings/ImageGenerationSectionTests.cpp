// The "Images for diagrams" section over the real image settings and a private settings file:
// its rows per provider, the key row (typed text, save, clear, errors; the private keyring),
// the status and the connection test against a loopback provider and against a request held
// open in virtual time, and what leaving the page does to a running test.

#include "Core/Async/CompletionSource.hpp"
#include "Core/Base/Base64.hpp"
#include "Core/Base/RawEnum.hpp"
#include "Core/Base/Uuid.hpp"
#include "Core/Credentials/InMemorySecureCredentialStore.hpp"
#include "Core/Credentials/SecretServiceCredentialStore.hpp"
#include "Core/Net/PrivateHTTPTransport.hpp"
#include "Core/Settings/JsonFileSettingsStore.hpp"
#include "OrluneFeatures/OnlineSettings/ImageGenerationSettings.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "Orlune_Vesk/Settings/ImageGenerationSection.hpp"
#include "Orlune_Vesk/Settings/SecureFieldRow.hpp"
#include "Orlune_Vesk/Settings/SettingsSectionSlot.hpp"
#include "tests/Cleanup/Fakes/ProviderServer.hpp"
#include "tests/Cleanup/Images/ImageFixtures.hpp"
#include "tests/Orlune_Vesk/Settings/ImageGenerationSectionRig.hpp"
#include "tests/Orlune_Vesk/Settings/SettingsPaneRig.hpp"
#include "tests/Support/Audio/RealTimePolling.hpp"
#include "tests/Support/Credentials/TestKeyring.hpp"
#include "tests/Support/Files/TempDirectory.hpp"
#include "tests/Support/Net/LoopbackHTTPServer.hpp"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <atomic>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace orlune::settingspanetest {
namespace {

// Walks one rig through three providers instead of building a rig for each, so every pass after
// the first also shows that the rows of the provider before it are gone. The settings stay
// disabled throughout, which is why the status is expected to read Off each time.
TEST(ImageGenerationSection, TheRowsFollowTheProvider) {
    // The placeholder members are the hints an empty field shows; `endpoint` and `model` are the
    // texts the fields really hold. Azure shows the difference: its endpoint field is empty with
    // an example address as the hint, while OpenAI's holds its full default address.
    struct Case {
        ImageProvider provider;
        QString endpointPlaceholder;
        QString modelTitle;
        QString modelPlaceholder;
        bool hasAPIVersion;
        QString endpoint;
        QString model;
    };
    // Azure has to stay the last entry: the checks after the loop read the API version row, which
    // the section has just for that provider.
    const std::vector<Case> cases{
        {ImageProvider::openAI, "https://api.openai.com/v1", "Model", "gpt-image-1", false,
         "https://api.openai.com/v1", "gpt-image-1"},
        {ImageProvider::googleImagen, "https://generativelanguage.googleapis.com/v1beta", "Model",
         "imagen-4.0-generate-001", false, "https://generativelanguage.googleapis.com/v1beta",
         "imagen-4.0-generate-001"},
        {ImageProvider::azureOpenAI, "https://your-resource.openai.azure.com", "Deployment",
         "gpt-image-1", true, "", "gpt-image-1"},
    };
    ImageRig rig;
    EXPECT_EQ(rig.section->group()->header()->text(), QStringLiteral("IMAGES FOR DIAGRAMS"));
    EXPECT_EQ(ImageGenerationSection::endpointPlaceholder(ImageProvider::azureOpenAI).size(), 38);
    for (const Case& c : cases) {
        SCOPED_TRACE(rawValue(c.provider));
        rig.choose(c.provider);
        EXPECT_EQ(rig.images->provider(), c.provider);
        EXPECT_EQ(rig.section->providerRow()->picker()->currentText(),
                  QString::fromUtf8(displayName(c.provider).data()));
        // Searches the whole section by object name instead of asking for the current row, so a
        // field left over from the previous provider would be counted as a second match.
        const auto endpoints =
            rig.section->findChildren<QLineEdit*>(QStringLiteral("mac.settings.images.endpoint"));
        // Stops the test here on a wrong count, since `front()` below must not be called on an
        // empty list.
        ASSERT_EQ(endpoints.size(), 1);
        EXPECT_EQ(endpoints.front()->placeholderText(), c.endpointPlaceholder);
        EXPECT_EQ(endpoints.front()->text(), c.endpoint);
        EXPECT_EQ(rowTitle(rig.section->modelRow()), c.modelTitle);
        EXPECT_EQ(rig.section->modelRow()->field()->placeholderText(), c.modelPlaceholder);
        EXPECT_EQ(rig.section->modelRow()->field()->text(), c.model);
        EXPECT_EQ(rig.section->apiVersionRow() != nullptr, c.hasAPIVersion);
        EXPECT_EQ(
            rig.section->findChildren<QLineEdit*>(QStringLiteral("mac.settings.images.apiVersion"))
                .size(),
            c.hasAPIVersion ? 1 : 0);
        // The sentence about where the text is sent names the provider, so it has to change with
        // each choice and not stay at the one shown first.
        EXPECT_EQ(rig.section->enabledRow()->label()->subtitle()->text(),
                  QStringLiteral("Diagram sends the text you are reshaping to ") +
                      QString::fromUtf8(displayName(c.provider).data()) +
                      QStringLiteral(". Off until you turn it on."));
        EXPECT_EQ(rig.section->findChildren<SecureFieldRow*>().size(), 1);
        EXPECT_EQ(rig.status(), QStringLiteral("Off"));
    }
    // The section still shows Azure from the last pass. The assertion ends the test before the
    // null row could be dereferenced.
    ASSERT_NE(rig.section->apiVersionRow(), nullptr);
    EXPECT_EQ(rig.section->apiVersionRow()->field()->placeholderText(),
              QStringLiteral("2025-04-01-preview"));
    EXPECT_EQ(rig.section->apiVersionRow()->field()->text(), QStringLiteral("2025-04-01-preview"));
}

// Relies on the provider a fresh rig starts with and on OpenAI being the next entry in the picker.
// Changing the default or the order of the list changes what one press of Down selects.
TEST(ImageGenerationSection, TheKeyboardChoosesTheProviderAndKeepsTheFocusOnThePicker) {
    ImageRig rig;
    QComboBox* picker = rig.section->providerRow()->picker();
    picker->setFocus();
    QTest::keyClick(picker, Qt::Key_Down);
    rig.settle();
    EXPECT_EQ(rig.images->provider(), ImageProvider::openAI);
    // Asks the section for the picker again, so the focus and name checks apply to the one now on
    // screen even if the choice replaced the row.
    QComboBox* next = rig.section->providerRow()->picker();
    EXPECT_EQ(next->currentText(), QStringLiteral("OpenAI"));
    EXPECT_TRUE(next->hasFocus());
    EXPECT_EQ(next->objectName(), QStringLiteral("mac.settings.images.provider"));
    EXPECT_EQ(rig.section->apiVersionRow(), nullptr);
}

// Runs once with Azure, which adds the API version field, and once with OpenAI, which has none.
// Each provider gets a rig of its own, made ready first so that the section is switched on before
// its controls are collected.
TEST(ImageGenerationSection, EveryControlIsReachableNamedAndFoundAgainByItsName) {
    for (const ImageProvider provider : {ImageProvider::azureOpenAI, ImageProvider::openAI}) {
        ImageRig rig;
        rig.readyOpenAI();
        rig.choose(provider);
        QStringList names;
        for (QWidget* w : rig.section->findChildren<QWidget*>()) {
            // Leaves out widgets that are not stops of their own: those that take no focus, those
            // hidden within the section, those that hand their focus to another widget, and the
            // helpers inside a line edit. `isVisibleTo` asks about visibility relative to the
            // section, so the state of the window does not matter.
            if (w->focusPolicy() == Qt::NoFocus || !w->isVisibleTo(rig.section) ||
                w->focusProxy() != nullptr || qobject_cast<QLineEdit*>(w->parentWidget())) {
                continue;
            }
            // A widget that fails for having no name could not be told from the others, so its
            // class goes into the failure message.
            SCOPED_TRACE(w->metaObject()->className());
            EXPECT_FALSE(w->objectName().isEmpty());
            // A name used twice would make a lookup by name ambiguous, so each one may occur once
            // per section.
            EXPECT_FALSE(names.contains(w->objectName())) << w->objectName().toStdString();
            names.push_back(w->objectName());
            EXPECT_FALSE(test::spoken(w).name.isEmpty()) << w->objectName().toStdString();
        }
        // Without these two lookups the test would pass even if the filter above skipped every
        // widget.
        EXPECT_TRUE(names.contains(QStringLiteral("mac.settings.images.test")));
        EXPECT_TRUE(names.contains(QStringLiteral("mac.settings.images.key.field")));
    }
}

// No provider is chosen first: a fresh rig already shows the one with an API version row, so all
// three fields can be edited at once.
TEST(ImageGenerationSection, FieldEditsReachTheProfileAndTheSwitchTurnsItOn) {
    ImageRig rig;
    edit(rig.section->endpointRow()->field(), QStringLiteral("https://studio.openai.azure.com"));
    edit(rig.section->modelRow()->field(), QStringLiteral("images-eu"));
    edit(rig.section->apiVersionRow()->field(), QStringLiteral("2024-02-01"));
    rig.settle();
    EXPECT_EQ(rig.images->endpoint(), "https://studio.openai.azure.com");
    EXPECT_EQ(rig.images->model(), "images-eu");
    EXPECT_EQ(rig.images->apiVersion(), "2024-02-01");
    // Reads the file from disk, because the getters above would also return the new values if they
    // had been kept in memory alone.
    EXPECT_NE(fileText(rig.file).find("images-eu"), std::string::npos);
    EXPECT_EQ(rig.status(), QStringLiteral("Off"));

    rig.section->enabledRow()->toggle()->click();
    rig.settle();
    EXPECT_TRUE(rig.images->enabled());
    EXPECT_TRUE(rig.section->enabledRow()->toggle()->isChecked());
    // The in-memory credential store starts empty, so turning the switch on leaves the key as the
    // one thing still needed.
    EXPECT_EQ(rig.status(), QStringLiteral("On — needs API key"));
    // A change made elsewhere shows too.
    rig.images->setEnabled(false);
    rig.settle();
    EXPECT_FALSE(rig.section->enabledRow()->toggle()->isChecked());

    // Back and forth between providers keeps what was typed for each.
    rig.choose(ImageProvider::openAI);
    rig.choose(ImageProvider::azureOpenAI);
    EXPECT_EQ(rig.section->endpointRow()->field()->text(),
              QStringLiteral("https://studio.openai.azure.com"));
    EXPECT_EQ(rig.section->modelRow()->field()->text(), QStringLiteral("images-eu"));
    EXPECT_EQ(rig.section->apiVersionRow()->field()->text(), QStringLiteral("2024-02-01"));

    // The validation message reaches the status; the key row cannot save.
    edit(rig.section->endpointRow()->field(), QStringLiteral("not a server"));
    // The switch was turned off further up and the status then reads Off, so it has to go on again
    // before the validation message can be seen.
    rig.images->setEnabled(true);
    rig.settle();
    EXPECT_EQ(rig.status(), QStringLiteral("Enter a valid HTTPS endpoint for images."));
    QTest::keyClicks(rig.section->keyRow()->field(), "sk-new");
    rig.settle();
    // Text has been typed, which would otherwise be enough to save; it is the invalid endpoint
    // that keeps the button disabled.
    EXPECT_FALSE(rig.section->keyRow()->saveButton()->isEnabled());
}

// A typed key belongs to the provider and server on screen when it was typed. The test changes
// first the provider, then the path, then the server, and checks which of these discard the text
// and which stored key is found afterwards.
TEST(ImageGenerationSection, AnotherProviderOrOriginDropsTheTypedKeyAndReadsItsKeyState) {
    ImageRig rig;
    rig.images->setEnabled(true);
    // The default profile yields OpenAI's credential account without selecting that provider in
    // the rig.
    const ImageAPIConfiguration openAI =
        ImageGenerationSettings::defaultProfile(ImageProvider::openAI);
    // Written straight into the store while another provider is selected and without a refresh, so
    // the section can learn of this key only by reading the state when OpenAI is chosen.
    rig.credentials->write(std::string("sk-stored"), *openAI.credentialAccount());
    QTest::keyClicks(rig.section->keyRow()->field(), "sk-typed");
    rig.settle();
    EXPECT_TRUE(rig.section->hasUnsavedKey());

    rig.choose(ImageProvider::openAI);
    EXPECT_TRUE(rig.section->keyRow()->field()->text().isEmpty());
    EXPECT_FALSE(rig.section->hasUnsavedKey());
    // The new account's key state was read on its own.
    EXPECT_TRUE(rig.images->apiKeyConfigured());
    EXPECT_EQ(rig.status(), QStringLiteral("On — ready"));
    EXPECT_TRUE(rig.section->testButton()->isEnabled());

    // Another path on the same server keeps the row and its text; another server does not.
    QPointer<SecureFieldRow> row = rig.section->keyRow();
    QTest::keyClicks(row->field(), "sk-second");
    QLineEdit* endpoint = rig.section->endpointRow()->field();
    endpoint->setFocus();
    endpoint->end(false);
    QTest::keyClicks(endpoint, "/images");
    rig.settle();
    EXPECT_EQ(rig.images->endpoint(), "https://api.openai.com/v1/images");
    ASSERT_EQ(rig.section->keyRow(), row.data());
    EXPECT_EQ(row->field()->text(), QStringLiteral("sk-second"));
    EXPECT_TRUE(rig.images->apiKeyConfigured());
    edit(endpoint, QStringLiteral("https://images.example.net/v1"));
    // Checked without a settle in between: the old row must already be destroyed when the edit
    // returns. The endpoint field itself has to survive, because `edit` goes on typing into it
    // after the first character has changed the address.
    EXPECT_TRUE(row.isNull());
    EXPECT_TRUE(rig.section->keyRow()->field()->text().isEmpty());
    EXPECT_FALSE(rig.section->hasUnsavedKey());
    rig.settle();
    EXPECT_FALSE(rig.images->apiKeyConfigured());
    EXPECT_EQ(rig.status(), QStringLiteral("On — needs API key"));

    // A key saved now goes to the server shown, never to the one before.
    QTest::keyClicks(rig.section->keyRow()->field(), "sk-example");
    rig.section->keyRow()->saveButton()->click();
    rig.settle();
    // Accounts differ by server, so the new key is found under the account of the address now
    // shown, and the key stored for the OpenAI default is still unchanged.
    EXPECT_EQ(rig.credentials->read(*rig.images->credentialAccount()), "sk-example");
    EXPECT_EQ(rig.credentials->read(*openAI.credentialAccount()), "sk-stored");
    EXPECT_EQ(rig.status(), QStringLiteral("On — ready"));
}

// Covers both ways out of the held state: emptying the field, which falls back to the stored key,
// and saving, which replaces it. The button pointer is kept for the whole test because neither
// provider nor server changes.
TEST(ImageGenerationSection, AnUnsavedKeyHoldsTheTestUntilSavedOrDiscarded) {
    ImageRig rig;
    rig.readyOpenAI();
    SettingsPushButton* test = rig.section->testButton();
    EXPECT_TRUE(test->isEnabled());
    EXPECT_EQ(test->title(), QStringLiteral("Test connection"));

    QTest::keyClicks(rig.section->keyRow()->field(), "sk-next");
    rig.settle();
    EXPECT_FALSE(test->isEnabled());
    rig.section->keyRow()->field()->clear();
    rig.settle();
    EXPECT_TRUE(test->isEnabled());

    QTest::keyClicks(rig.section->keyRow()->field(), "sk-next");
    rig.settle();
    EXPECT_FALSE(test->isEnabled());
    rig.section->keyRow()->saveButton()->click();
    rig.settle();
    // Saving has to empty the field as well, since text left in it would still count as an unsaved
    // key and keep the test disabled.
    EXPECT_TRUE(rig.section->keyRow()->field()->text().isEmpty());
    EXPECT_TRUE(test->isEnabled());

    // Off, the test cannot run at all.
    rig.section->enabledRow()->toggle()->click();
    rig.settle();
    EXPECT_FALSE(test->isEnabled());
}

// The save button accepts this text; the refusal comes from the save itself, which is why the
// error row has to be hidden before the click and visible after it.
TEST(ImageGenerationSection, AKeyErrorShowsUnderTheKeyUntilTheNextEdit) {
    ImageRig rig;
    rig.images->setEnabled(true);
    rig.choose(ImageProvider::openAI);
    EXPECT_TRUE(rig.section->keyError()->isHidden());
    QTest::keyClicks(rig.section->keyRow()->field(), "sk with space");
    rig.section->keyRow()->saveButton()->click();
    rig.settle();
    EXPECT_FALSE(rig.section->keyError()->isHidden());
    EXPECT_EQ(rig.section->keyError()->text(),
              QStringLiteral("Remove spaces and line breaks from the API key."));
    // The refused text stays for the user to mend.
    EXPECT_EQ(rig.section->keyRow()->field()->text(), QStringLiteral("sk with space"));
    // Edits a different field and ends on the model it already had. The text still changes on the
    // way, from "g" up to the full name, and that is enough to remove the error.
    edit(rig.section->modelRow()->field(), QStringLiteral("gpt-image-1"));
    rig.settle();
    EXPECT_TRUE(rig.section->keyError()->isHidden());
}

// The held transport never answers by itself, so a running test can end in just two ways here: a
// second click or the time limit. The test keeps its own pointer to the transport to read the
// counters while the rig uses it.
TEST(ImageGenerationSection, ATestRunsUntilItEndsIsCancelledOrTimesOut) {
    auto held = std::make_shared<HeldTransport>();
    ImageRig rig(held);
    rig.readyOpenAI();
    SettingsPushButton* test = rig.section->testButton();
    test->click();
    rig.settle();
    EXPECT_EQ(held->requests->load(), 1);
    EXPECT_EQ(test->title(), QStringLiteral("Cancel test"));
    // The same button now cancels, so it must stay enabled while the test runs.
    EXPECT_TRUE(test->isEnabled());
    // Even a typed key leaves the running test's cancel in reach.
    QTest::keyClicks(rig.section->keyRow()->field(), "sk-x");
    rig.settle();
    EXPECT_TRUE(test->isEnabled());
    rig.section->keyRow()->field()->clear();
    EXPECT_EQ(rig.result(), QString());

    test->click();
    rig.settle();
    EXPECT_EQ(test->title(), QStringLiteral("Test connection"));
    EXPECT_EQ(rig.result(), QString::fromUtf8(kCancelled));
    // The title and the message could change while the request went on; this count shows that the
    // cancellation reached the transport's waiting coroutine.
    EXPECT_EQ(held->cancelled->load(), 1);

    // A provider that never answers ends at the 120-second budget.
    test->click();
    rig.settle();
    // Moves the executor's virtual clock, so no real time passes. At 119 seconds the test must
    // still be running, and one more second reaches 120 and ends it; checking both sides catches a
    // limit that is too short as well as one that is too long.
    rig.window.executor.advanceBy(std::chrono::seconds(119));
    rig.settle();
    EXPECT_EQ(test->title(), QStringLiteral("Cancel test"));
    rig.window.executor.advanceBy(std::chrono::seconds(1));
    rig.settle();
    EXPECT_EQ(test->title(), QStringLiteral("Test connection"));
    EXPECT_EQ(rig.result(), QStringLiteral("Image generation took too long. Try again."));
}

// Uses the real transport against a server on this machine, so completion is polled in real time
// with `waitFor`; running the executor until idle would not wait for the socket.
TEST(ImageGenerationSection, TheConnectionTestReportsTheLoopbackProvidersAnswer) {
    // One answer for each of the two clicks, in order: first a generated picture, then a refusal
    // with the provider's own message.
    testsupport::ProviderServer provider(
        {{200, imageAnswer()}, {401, R"({"error":{"message":"bad key"}})"}});
    ImageRig rig;
    // The rig types the endpoint before it stores the key. The other way round, the key would land
    // under the account of OpenAI's default address and the test button would stay disabled.
    rig.readyOpenAI(provider.url("/v1"));
    ASSERT_TRUE(rig.section->testButton()->isEnabled());

    rig.section->testButton()->click();
    ASSERT_TRUE(rig.waitFor([&] { return !rig.images->isTestingConnection(); }));
    EXPECT_EQ(rig.result(),
              QStringLiteral("Connected — sample image generated. Provider fees may apply."));
    // Exactly one request per click: a picture is generated each time and may cost the user money,
    // so a silent repeat would matter.
    ASSERT_EQ(provider.received().size(), 1u);
    // The path is the endpoint's own "/v1" followed by "/images/generations".
    EXPECT_EQ(provider.received().at(0).target, "/v1/images/generations");
    EXPECT_EQ(provider.received().at(0).header("Authorization"), "Bearer sk-img");

    rig.section->testButton()->click();
    ASSERT_TRUE(rig.waitFor([&] { return !rig.images->isTestingConnection(); }));
    // The text joins three parts: general advice for a refusal, the "bad key" taken from the JSON
    // body, and the status code.
    EXPECT_EQ(rig.result(), QStringLiteral("The image provider refused access. Check your API key "
                                           "and model permissions in Settings. Provider said: bad "
                                           "key (HTTP 401)"));
}

// Starts from a setup that is ready to test, so the disabled buttons below can only come from the
// new endpoint. The held transport serves as a counter of requests that should never be made.
TEST(ImageGenerationSection, PlainHTTPToAServerOutsideThePrivateRangesIsRefused) {
    auto held = std::make_shared<HeldTransport>();
    ImageRig rig(held);
    rig.readyOpenAI();
    // A documentation address: never local. Such an endpoint names no key account, so no key
    // is sent there and no test runs.
    edit(rig.section->endpointRow()->field(), QStringLiteral("http://192.0.2.1/v1"));
    rig.settle();
    EXPECT_EQ(rig.status(), QStringLiteral("Enter a valid HTTPS endpoint for images."));
    EXPECT_FALSE(rig.section->testButton()->isEnabled());
    QTest::keyClicks(rig.section->keyRow()->field(), "sk-img");
    rig.settle();
    EXPECT_FALSE(rig.section->keyRow()->saveButton()->isEnabled());
    // Calls the settings object directly, past the disabled button, to show that the refusal does
    // not depend on the user interface.
    spawn(rig.window.executor, rig.images->testConnection());
    rig.settle();
    EXPECT_EQ(rig.result(), QStringLiteral("Turn on Images for diagrams and finish its endpoint, "
                                           "model and key first."));
    EXPECT_EQ(held->requests->load(), 0);
    // Plain http to this machine is allowed, for a provider run locally.
    edit(rig.section->endpointRow()->field(), QStringLiteral("http://127.0.0.1:9/v1"));
    rig.settle();
    // Checks the address rule alone. No key is stored for this server and nothing is sent to it,
    // so the status is only required not to be the validation message.
    EXPECT_NE(rig.status(), QStringLiteral("Enter a valid HTTPS endpoint for images."));
}

// The settings object outlives the page, while the section is created anew each time the page
// opens. The cancelled test is therefore remembered by the settings, and the second section has to
// read it from there.
TEST(ImageGenerationSection, LeavingThePageCancelsTheTestAndComingBackShowsIt) {
    auto held = std::make_shared<HeldTransport>();
    testsupport::TempDirectory folder{"orlune-image-slot"};
    auto store = std::make_shared<JsonFileSettingsStore>(folder.path() / "settings.json");
    auto keys = std::make_shared<InMemorySecureCredentialStore>();
    const ImageAPIConfiguration openAI =
        ImageGenerationSettings::defaultProfile(ImageProvider::openAI);
    // Stored before the page opens, so the section finds it when it first reads the key state.
    keys->write(std::string("sk-img"), *openAI.credentialAccount());
    std::shared_ptr<ImageGenerationSettings> images;
    PaneRig rig({.landing = std::nullopt, .configure = [&](SettingsPaneInputs& in) {
                     // Built inside `configure` because it needs the rig's executor, and assigned
                     // before the section factory below copies the pointer. The outer variable
                     // lets the test read the same object after the page has closed.
                     images = std::make_shared<ImageGenerationSettings>(store, keys, held,
                                                                        rig.window.executor);
                     images->setProvider(ImageProvider::openAI);
                     images->setEnabled(true);
                     in.sections.imageGeneration = SettingsSectionSlot::input(
                         [images](QWidget* p) { return new ImageGenerationSection(images, p); });
                 }});
    rig.open(SettingsDestination::polishing);
    auto* section = rig.pane->pageContent()->findChild<ImageGenerationSection*>();
    ASSERT_NE(section, nullptr);
    // Coming on screen read the key state.
    EXPECT_TRUE(images->apiKeyConfigured());
    section->testButton()->click();
    rig.settle();
    EXPECT_TRUE(images->isTestingConnection());

    rig.pane->goBack();
    rig.settle();
    // The request is held open and the virtual clock has not moved, so neither an answer nor the
    // time limit can have ended the test; leaving the page did.
    EXPECT_FALSE(images->isTestingConnection());
    EXPECT_EQ(images->connectionTestText(), kCancelled);
    EXPECT_EQ(held->cancelled->load(), 1);

    rig.open(SettingsDestination::polishing);
    // The earlier pointer belonged to the page that was left, so the section is looked up again
    // before it is used.
    section = rig.pane->pageContent()->findChild<ImageGenerationSection*>();
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->testResult()->text(), QString::fromUtf8(kCancelled));
    EXPECT_FALSE(section->testResult()->isHidden());
    EXPECT_EQ(section->testButton()->title(), QStringLiteral("Test connection"));
    // The test row is where the pane scrolls for the image test.
    EXPECT_NE(section->findChild<QWidget*>(QStringLiteral("images-test")), nullptr);
}

// Goes through the real keyring service, so saving and clearing are awaited with `waitFor` instead
// of a plain settle.
TEST(ImageGenerationSectionKeyring, SavesIntoAndClearsFromTheKeyringNeverIntoTheSettingsFile) {
    // A missing keyring skips the test on an ordinary machine but fails it where the environment
    // declares the keyring required, so the case cannot drop out there unnoticed.
    if (!testsupport::useTestKeyring()) {
        if (testsupport::keyringRequired()) {
            FAIL() << "the keyring service is not up";
        }
        GTEST_SKIP() << "no private keyring (scripts/services/keyring.sh)";
    }
    // A random service name for each run keeps the entries apart from those of other runs and from
    // anything already in the keyring.
    auto keyring = std::make_shared<SecretServiceCredentialStore>(
        "dev.eriverizav.ori.credentials.test." + Uuid::random().uuidString());
    ImageRig rig(std::make_shared<PrivateHTTPTransport>(), keyring);
    rig.images->setEnabled(true);
    rig.choose(ImageProvider::googleImagen);
    EXPECT_EQ(rig.status(), QStringLiteral("On — needs API key"));
    EXPECT_TRUE(rig.section->keyRow()->clearButton()->isHidden());

    // The blanks around the key are trimmed on saving and "sk-imagen-3" is what gets stored.
    // Spaces inside a key are refused instead, as the key error test shows.
    QTest::keyClicks(rig.section->keyRow()->field(), "  sk-imagen-3  ");
    rig.section->keyRow()->saveButton()->click();
    ASSERT_TRUE(rig.waitFor([&] { return !rig.images->isSavingCredential(); }));
    const std::optional<std::string> account = rig.images->credentialAccount();
    ASSERT_TRUE(account.has_value());
    EXPECT_EQ(keyring->read(*account), "sk-imagen-3");
    EXPECT_EQ(rig.status(), QStringLiteral("On — ready"));
    EXPECT_TRUE(rig.section->keyRow()->field()->text().isEmpty());
    EXPECT_EQ(rig.section->keyRow()->field()->placeholderText(),
              QString::fromUtf8(SecureFieldRow::kConfiguredPlaceholder));
    EXPECT_FALSE(rig.section->keyRow()->clearButton()->isHidden());
    EXPECT_TRUE(rig.section->keyError()->isHidden());
    // Searching for the trimmed key also finds the padded form, since the one is contained in the
    // other.
    EXPECT_EQ(fileText(rig.file).find("sk-imagen-3"), std::string::npos);

    rig.section->keyRow()->clearButton()->click();
    ASSERT_TRUE(rig.waitFor([&] { return !rig.images->isSavingCredential(); }));
    // The entry must be gone altogether; an empty string left under the account would not equal
    // `nullopt`.
    EXPECT_EQ(keyring->read(*account), std::nullopt);
    EXPECT_EQ(rig.status(), QStringLiteral("On — needs API key"));
    EXPECT_TRUE(rig.section->keyRow()->clearButton()->isHidden());
}

} // namespace
} // namespace orlune::settingspanetest
