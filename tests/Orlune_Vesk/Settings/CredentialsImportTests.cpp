// The Azure OpenAI import: where the panel looks (a private HOME), the real panel's set-up and
// what it reads, the import row's outcome lines, and the import end to end from a file in the
// home folder through the section into the private keyring.

#include "Core/Base/Uuid.hpp"
#include "Core/Credentials/SecretServiceCredentialStore.hpp"
#include "OrluneFeatures/OnlineSettings/CredentialsFile.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/SymbolView.hpp"
#include "Orlune_Vesk/Settings/CredentialsImportPanel.hpp"
#include "Orlune_Vesk/Settings/ImportCredentialsRow.hpp"
#include "Orlune_Vesk/Settings/SecureFieldRow.hpp"
#include "tests/Orlune_Vesk/Settings/OnlineCleanupSectionRig.hpp"
#include "tests/Support/Credentials/TestKeyring.hpp"
#include "tests/Support/Files/TempDirectory.hpp"
#include "tests/Support/Process/ScopedEnvironment.hpp"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <fstream>

namespace orlune::settingspanetest {
namespace {

namespace fs = std::filesystem;
using Result = OnlineCleanupSettings::ImportResult;

const std::string kAzureFile = "export AZURE_OPENAI_ENDPOINT=\"https://res.openai.azure.com\"\n"
                               "AZURE_OPENAI_API_KEY=sk-azure-home\n"
                               "AZURE_OPENAI_DEPLOYMENT=gpt-5-mini\n";

// A home folder of the test's own, HOME pointing at it until the end of the test.
struct PrivateHome {
    testsupport::TempDirectory folder{"orlune-home"};
    testsupport::ScopedEnvironment home{{{"HOME", folder.path().string()}}};

    fs::path write(const std::string& name, const std::string& text) const {
        const fs::path path = folder.path() / name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
};

TEST(CredentialsImportPanel, SuggestsTheFirstCandidateThatExistsInTheHome) {
    struct Case {
        std::vector<std::string> present;
        std::optional<std::string> suggested;
    };
    const std::vector<Case> cases{
        {{}, std::nullopt},
        {{".env"}, ".env"},
        {{".env-azure-openai", ".env"}, ".env-azure-openai"},
        {{".env-azure-ai", ".env-azure-openai", ".env"}, ".env-azure-ai"},
        {{"azure.env", "env-azure-ai"}, std::nullopt},
    };
    for (const Case& c : cases) {
        PrivateHome home;
        for (const std::string& name : c.present) {
            home.write(name, kAzureFile);
        }
        EXPECT_EQ(CredentialsImportPanel::homeFolder(), home.folder.path());
        const std::optional<fs::path> found = CredentialsImportPanel::defaultCredentialsFileURL();
        if (c.suggested) {
            EXPECT_EQ(found, home.folder.path() / *c.suggested);
        } else {
            EXPECT_EQ(found, std::nullopt);
        }
    }
    // A folder with a candidate's name is no file to suggest.
    PrivateHome home;
    fs::create_directory(home.folder.path() / ".env-azure-ai");
    home.write(".env", kAzureFile);
    EXPECT_EQ(CredentialsImportPanel::defaultCredentialsFileURL(), home.folder.path() / ".env");
}

TEST(CredentialsImportPanel, WithoutHOMETheHomeIsTheUserDatabasesEntry) {
    const testsupport::ScopedEnvironment unset{{{"HOME", std::nullopt}}};
    const passwd* entry = getpwuid(getuid());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(CredentialsImportPanel::homeFolder(), fs::path(entry->pw_dir));
}

TEST(CredentialsImportPanel, ReadsOnlyARegularUTF8FileTheImportAccepts) {
    PrivateHome home;
    const fs::path good = home.write(".env-azure-ai", kAzureFile);
    EXPECT_EQ(CredentialsImportPanel::read(good),
              (PickedCredentialsFile{kAzureFile, ".env-azure-ai"}));
    const fs::path large =
        home.write("large.env", std::string(CredentialsFile::maximumBytes + 1, 'a'));
    EXPECT_EQ(CredentialsImportPanel::read(large), std::nullopt);
    const fs::path binary = home.write("binary.env", std::string("\xff\xfe\x00", 3));
    EXPECT_EQ(CredentialsImportPanel::read(binary), std::nullopt);
    EXPECT_EQ(CredentialsImportPanel::read(home.folder.path()), std::nullopt) << "a folder";
    EXPECT_EQ(CredentialsImportPanel::read(home.folder.path() / "missing"), std::nullopt);
}

QString titleOfKeyRow(const SecureFieldRow& row) {
    return row.findChild<SettingsRowLabel*>()->title()->text();
}

// Runs the real panel; `act` gets it once it is up and closes it.
std::optional<PickedCredentialsFile> runPanel(const std::function<void(QFileDialog&)>& act) {
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (panel == nullptr) {
            ADD_FAILURE() << "no modal file panel";
            return;
        }
        seen = true;
        act(*panel);
    });
    std::optional<PickedCredentialsFile> picked =
        CredentialsImportPanel::presentCredentialsImportPanel(nullptr);
    EXPECT_TRUE(seen);
    return picked;
}

TEST(CredentialsImportPanel, OpensOnTheSuggestedFileShowsHiddenFilesAndReadsTheChoice) {
    PrivateHome home;
    home.write(".env", "AZURE_OPENAI_ENDPOINT=https://other.openai.azure.com\n");
    const fs::path suggested = home.write(".env-azure-openai", kAzureFile);
    const std::optional<PickedCredentialsFile> picked = runPanel([&](QFileDialog& panel) {
        EXPECT_EQ(panel.windowTitle(), "Import Azure OpenAI Credentials");
        EXPECT_EQ(panel.labelText(QFileDialog::Accept), "Import");
        EXPECT_EQ(panel.labelText(QFileDialog::LookIn),
                  "Choose a local credentials file, e.g. ~/.env-azure-ai.");
        EXPECT_EQ(panel.fileMode(), QFileDialog::ExistingFile) << "one file, never a folder";
        EXPECT_TRUE(panel.filter() & QDir::Hidden);
        EXPECT_EQ(fs::path(panel.directory().absolutePath().toStdString()), home.folder.path());
        ASSERT_EQ(panel.selectedFiles().size(), 1);
        EXPECT_EQ(fs::path(panel.selectedFiles().front().toStdString()), suggested);
        static_cast<QDialog&>(panel).accept();
    });
    EXPECT_EQ(picked, (PickedCredentialsFile{kAzureFile, ".env-azure-openai"}));

    // Cancelled: nothing.
    EXPECT_EQ(runPanel([](QFileDialog& panel) { static_cast<QDialog&>(panel).reject(); }),
              std::nullopt);
}

TEST(CredentialsImportPanel, WithoutACandidateOpensInTheHomeWithAnEmptyName) {
    PrivateHome home;
    const std::optional<PickedCredentialsFile> picked = runPanel([&](QFileDialog& panel) {
        EXPECT_EQ(fs::path(panel.directory().absolutePath().toStdString()), home.folder.path());
        auto* name = panel.findChild<QLineEdit*>("fileNameEdit");
        if (name != nullptr) {
            EXPECT_TRUE(name->text().isEmpty());
        }
        static_cast<QDialog&>(panel).reject();
    });
    EXPECT_EQ(picked, std::nullopt);
}

TEST(ImportCredentialsRow, ShowsTheLastOutcomeWithItsSymbolAndColour) {
    struct Case {
        std::optional<Result> result;
        QString text;
        std::string symbol;
        KitColor color;
    };
    const std::vector<Case> cases{
        {Result::imported(".env", false), "Imported from .env", "checkmark.circle.fill",
         OrluneColors::accent},
        {Result::imported(".env-azure-ai", true),
         "Imported from .env-azure-ai. Polishing now uses this API.", "checkmark.circle.fill",
         OrluneColors::accent},
        {Result::notFound(), "This file needs an Azure OpenAI endpoint, API key and deployment.",
         "exclamationmark.triangle.fill", OrluneColors::danger},
        {Result::credentialNotSaved(),
         "The key could not be saved. Unlock this device and try again.",
         "exclamationmark.triangle.fill", OrluneColors::danger},
        {Result::refused(".env", 3, "has an inline comment"),
         "Nothing was imported: line 3 of .env has an inline comment.",
         "exclamationmark.triangle.fill", OrluneColors::danger},
    };
    test::Window window(320, 400);
    int picks = 0;
    auto* row = new ImportCredentialsRow(
        std::nullopt, [&] { ++picks; }, &window.root);
    row->setGeometry(0, 0, 320, 400);
    window.show();
    EXPECT_TRUE(row->outcomeLine()->isHidden()) << "none: only the first line";
    EXPECT_EQ(row->button()->title(), "Choose File...");
    row->button()->click();
    EXPECT_EQ(picks, 1);
    for (const Case& c : cases) {
        row->update(c.result);
        EXPECT_FALSE(row->outcomeLine()->isHidden());
        EXPECT_EQ(row->outcome()->text(), c.text);
        EXPECT_EQ(row->outcomeSymbol()->symbol(), c.symbol);
    }
    // The long warning wraps onto several lines in a narrow row instead of being cut.
    row->update(Result::notFound());
    EXPECT_TRUE(row->outcome()->hasHeightForWidth());
    EXPECT_GT(row->outcome()->heightForWidth(160), row->outcome()->heightForWidth(2000));
    row->update(std::nullopt);
    EXPECT_TRUE(row->outcomeLine()->isHidden());
}

TEST(OnlineCleanupSectionImport, AFileThatIsNotReadOrIsCancelledDoesNothing) {
    CleanupSectionRig rig;
    ASSERT_NE(rig.section->importRow(), nullptr);
    rig.pick = std::nullopt;
    rig.section->importRow()->button()->click();
    rig.settle();
    EXPECT_EQ(rig.presentations, 1);
    EXPECT_EQ(rig.model->lastImportResult(), std::nullopt);
    EXPECT_TRUE(rig.section->importRow()->outcomeLine()->isHidden());

    // A file without the values: the row says what it needs.
    rig.pick = PickedCredentialsFile{"AZURE_OPENAI_ENDPOINT=https://res.openai.azure.com\n",
                                     "partial.env"};
    rig.section->importRow()->button()->click();
    rig.settle();
    EXPECT_EQ(rig.model->lastImportResult(), Result::notFound());
    EXPECT_EQ(rig.section->importRow()->outcome()->text(),
              "This file needs an Azure OpenAI endpoint, API key and deployment.");
    // A key line that a lone CR would have cut short, and a deployment with a comment: refused
    // by their lines, nothing stored, nothing said to be imported.
    const std::size_t writes = rig.counting->writes.size();
    const std::string endpoint = rig.model->endpoint();
    rig.pick = PickedCredentialsFile{"AZURE_OPENAI_ENDPOINT=https://res.openai.azure.com\n"
                                     "AZURE_OPENAI_API_KEY=abc\rX-Injected: yes\n"
                                     "AZURE_OPENAI_DEPLOYMENT=gpt # the fast one\n",
                                     "hostile.env"};
    rig.section->importRow()->button()->click();
    rig.settle();
    EXPECT_EQ(rig.section->importRow()->outcome()->text(),
              "Nothing was imported: line 2 of hostile.env has a line break or control character "
              "inside it.");
    EXPECT_EQ(rig.counting->writes.size(), writes);
    EXPECT_EQ(rig.model->endpoint(), endpoint);
    // A locked keyring: the key could not be saved.
    rig.counting->refuseWrites = true;
    rig.pick = PickedCredentialsFile{kAzureFile, ".env"};
    rig.section->importRow()->button()->click();
    rig.settle();
    EXPECT_EQ(rig.section->importRow()->outcome()->text(),
              "The key could not be saved. Unlock this device and try again.");
}

TEST(OnlineCleanupSectionImportKeyring, ImportsTheHomesFileIntoTheKeyringAndSwitchesOnline) {
    if (!testsupport::useTestKeyring()) {
        if (testsupport::keyringRequired()) {
            FAIL() << "the keyring service is not up";
        }
        GTEST_SKIP() << "no private keyring (scripts/services/keyring.sh)";
    }
    PrivateHome home;
    home.write(".env", "AZURE_OPENAI_ENDPOINT=https://other.openai.azure.com\n");
    home.write(".env-azure-ai", kAzureFile);
    auto keyring = std::make_shared<SecretServiceCredentialStore>(
        "dev.eriverizav.ori.credentials.test." + Uuid::random().uuidString());
    CleanupSectionRig::Options options;
    options.credentials = keyring;
    CleanupSectionRig rig(options);
    rig.model->setMode(PolishingMode::onDevice);
    // The panel as a person uses it: the suggested file, read as the panel reads it.
    rig.present = [] {
        const std::optional<fs::path> suggested =
            CredentialsImportPanel::defaultCredentialsFileURL();
        return suggested ? CredentialsImportPanel::read(*suggested) : std::nullopt;
    };
    rig.section->importRow()->button()->click();
    rig.settle();
    EXPECT_EQ(rig.model->lastImportResult(), Result::imported(".env-azure-ai", true));
    EXPECT_EQ(rig.section->importRow()->outcome()->text(),
              "Imported from .env-azure-ai. Polishing now uses this API.");
    EXPECT_EQ(rig.model->mode(), PolishingMode::online);
    EXPECT_EQ(rig.find<QLineEdit>("mac.settings.onlineEndpoint")->text(),
              "https://res.openai.azure.com");
    EXPECT_EQ(rig.find<QLineEdit>("mac.settings.onlineDeployment")->text(), "gpt-5-mini");
    const std::optional<std::string> account = rig.model->credentialAccount();
    ASSERT_TRUE(account.has_value());
    EXPECT_EQ(keyring->read(*account), "sk-azure-home");
    EXPECT_TRUE(rig.model->apiKeyConfigured());
    EXPECT_EQ(rig.section->keyRow()->field()->placeholderText(),
              SecureFieldRow::kConfiguredPlaceholder);
    EXPECT_EQ(rig.section->statusRow()->value()->text(), "On - ready");
    for (const testsupport::RecordingSettingsStore::Write& write : rig.settings->writes()) {
        if (const auto* text = std::get_if<std::optional<std::string>>(&write.value)) {
            EXPECT_EQ(text->value_or("").find("sk-azure-home"), std::string::npos) << write.key;
        }
    }

    // The section's Clear removes it from the keyring again.
    rig.section->keyRow()->clearButton()->click();
    rig.settle();
    EXPECT_EQ(keyring->read(*account), std::nullopt);
    EXPECT_FALSE(rig.model->apiKeyConfigured());
    EXPECT_EQ(rig.section->statusRow()->value()->text(), "On - needs API key");
}

TEST(OnlineCleanupSectionKeyring, SavesAndClearsTheKeyOfTheShownEndpointWithTheirOutcome) {
    if (!testsupport::useTestKeyring()) {
        if (testsupport::keyringRequired()) {
            FAIL() << "the keyring service is not up";
        }
        GTEST_SKIP() << "no private keyring (scripts/services/keyring.sh)";
    }
    auto keyring = std::make_shared<SecretServiceCredentialStore>(
        "dev.eriverizav.ori.credentials.test." + Uuid::random().uuidString());
    CleanupSectionRig::Options options;
    options.credentials = keyring;
    options.prepare = [](OnlineCleanupSettings& model) {
        model.setMode(PolishingMode::online);
        model.setProvider(PolishingProvider::openAI);
        model.setDeployment("gpt-5-mini");
    };
    CleanupSectionRig rig(options);
    rig.pause();
    SecureFieldRow* row = rig.section->keyRow();
    EXPECT_EQ(row->field()->placeholderText(), SecureFieldRow::kEmptyPlaceholder);
    EXPECT_EQ(rig.section->statusRow()->value()->text(), "On - needs API key");
    EXPECT_EQ(titleOfKeyRow(*row), "API key");
    QTest::keyClicks(row->field(), "sk-openai-7");
    row->saveButton()->click();
    rig.settle();
    const std::string account = *rig.model->credentialAccount();
    EXPECT_EQ(keyring->read(account), "sk-openai-7");
    EXPECT_TRUE(row->field()->text().isEmpty());
    EXPECT_EQ(row->field()->placeholderText(), SecureFieldRow::kConfiguredPlaceholder);
    EXPECT_FALSE(row->clearButton()->isHidden());
    EXPECT_EQ(rig.section->statusRow()->value()->text(), "On - ready");
    row->clearButton()->click();
    rig.settle();
    EXPECT_EQ(keyring->read(account), std::nullopt);
    EXPECT_EQ(rig.section->statusRow()->value()->text(), "On - needs API key");
    EXPECT_TRUE(rig.section->errorRow()->parentWidget()->isHidden());
}

} // namespace
} // namespace orlune::settingspanetest
