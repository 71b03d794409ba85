// The API key row: its own rules over operations the test holds open, and the same row storing
// into and removing from the private keyring through the real online speech settings, with the
// settings file checked to never hold the key.

#include "Core/Async/CompletionSource.hpp"
#include "Core/Base/Uuid.hpp"
#include "Core/Credentials/SecretServiceCredentialStore.hpp"
#include "OrluneFeatures/OnlineSettings/OnlineTranscriptionSettings.hpp"
#include "Orlune_Vesk/Settings/SecureFieldRow.hpp"
#include "tests/Orlune_Vesk/Settings/SettingsPaneRig.hpp"
#include "tests/Support/Credentials/TestKeyring.hpp"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <fstream>
#include <sstream>

namespace orlune::settingspanetest {
namespace {

Task<bool> answerTrue() {
    co_return true;
}

// The row in a shown window, with saves and clears the test answers.
struct RowRig {
    test::Window window{520, 200};
    std::vector<std::string> saved;
    std::vector<CompletionSource<bool>> pendingSaves;
    int clears = 0;
    std::vector<bool> reported;
    SecureFieldRow* row = nullptr;

    explicit RowRig(bool configured = false, bool canSave = true) {
        row = new SecureFieldRow(inputs(configured, false, canSave), &window.root);
        row->setGeometry(0, 0, 520, 200);
        window.show();
    }
    ~RowRig() {
        // The row reports to the rig when it leaves the screen: it goes first.
        delete row;
    }
    SecureFieldRow::Inputs inputs(bool configured, bool saving, bool canSave = true) {
        return {"API key",
                std::nullopt,
                configured,
                saving,
                canSave,
                [this](std::string key) { return save(this, std::move(key)); },
                [this] { return clear(this); },
                [this](bool holds) { reported.push_back(holds); }};
    }
    void type(const QString& text) {
        QTest::keyClicks(row->field(), text);
        QApplication::processEvents();
    }
    void settle() {
        window.executor.runUntilIdle();
        QApplication::processEvents();
    }

private:
    static Task<bool> save(RowRig* self, std::string key) {
        self->saved.push_back(key);
        CompletionSource<bool> answer;
        self->pendingSaves.push_back(answer);
        co_return co_await answer.completion();
    }
    static Task<bool> clear(RowRig* self) {
        ++self->clears;
        co_return true;
    }
};

TEST(SecureFieldRow, PlaceholderSaveAndClearFollowWhatTheCallerSays) {
    struct Case {
        bool configured;
        bool canSave;
        QString typed;
        QString placeholder;
        bool saveEnabled;
        bool clearShown;
    };
    const std::vector<Case> cases{
        {false, true, "", "Paste API key", false, false},
        {true, true, "", "Saved key - enter to replace", false, true},
        {false, true, "  \t", "Paste API key", false, false},
        {false, true, "sk-1", "Paste API key", true, false},
        {false, false, "sk-1", "Paste API key", false, false},
    };
    for (const Case& c : cases) {
        RowRig rig(c.configured, c.canSave);
        rig.type(c.typed);
        EXPECT_EQ(rig.row->field()->placeholderText(), c.placeholder);
        EXPECT_EQ(rig.row->saveButton()->isEnabled(), c.saveEnabled) << c.typed.toStdString();
        EXPECT_EQ(rig.row->clearButton()->isVisible(), c.clearShown);
        EXPECT_EQ(rig.row->field()->echoMode(), QLineEdit::Password);
        // Spaces count as text for the caller, though they cannot be saved.
        EXPECT_EQ(rig.reported.empty() ? false : rig.reported.back(), !c.typed.isEmpty());
    }
}

// A factory that claims every line edit, as a kit-wide accessibility change might.
QAccessibleInterface* claimingEveryLineEdit(const QString&, QObject* object) {
    if (auto* edit = qobject_cast<QLineEdit*>(object)) {
        return new QAccessibleWidget(edit, QAccessible::EditableText);
    }
    return nullptr;
}

// To assistive technology the key field is a named, focusable password field with nothing of its
// text: no text interface (Qt's bridge then sends no text event for it) and no value, whatever
// was typed, pasted or cut, and whatever factory was installed before it was made.
TEST(SecureFieldRow, TheKeyFieldTellsAssistiveTechnologyNothingOfTheKey) {
    QAccessible::installFactory(claimingEveryLineEdit);
    RowRig rig;
    QAccessible::removeFactory(claimingEveryLineEdit);
    QApplication::clipboard()->setText("sk-pasted-4");
    rig.type("sk-typed-3");
    rig.row->field()->paste();
    QTest::keyClick(rig.row->field(), Qt::Key_A, Qt::ControlModifier);
    rig.row->field()->cut();
    rig.type("sk-left-5");
    QAccessibleInterface* field = QAccessible::queryAccessibleInterface(rig.row->field());
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->role(), QAccessible::EditableText);
    EXPECT_TRUE(field->state().passwordEdit);
    EXPECT_TRUE(field->state().editable);
    EXPECT_TRUE(field->state().focusable);
    EXPECT_EQ(field->text(QAccessible::Name), QStringLiteral("API key"));
    EXPECT_EQ(field->text(QAccessible::Value), QString());
    EXPECT_EQ(field->textInterface(), nullptr);
    EXPECT_EQ(field->editableTextInterface(), nullptr);
    EXPECT_EQ(field->valueInterface(), nullptr);
    EXPECT_EQ(rig.row->field()->text(), QStringLiteral("sk-left-5")) << "the field still works";
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("sk-pasted-4"))
        << "a cut key is not copied";
}

TEST(SecureFieldRow, ASuccessfulSaveEmptiesOnlyWhatWasSubmitted) {
    RowRig rig;
    rig.type("sk-key ");
    rig.row->saveButton()->click();
    rig.settle();
    ASSERT_EQ(rig.saved, std::vector<std::string>{"sk-key "}) << "handed over as typed";
    rig.pendingSaves.back().resolve(true);
    rig.settle();
    EXPECT_TRUE(rig.row->field()->text().isEmpty());
    EXPECT_EQ(rig.reported.back(), false);

    // Typing on while the save runs keeps the newer text, not reported again by the save.
    rig.type("sk-2");
    rig.row->saveButton()->click();
    rig.settle();
    rig.type("x");
    const std::size_t reports = rig.reported.size();
    rig.pendingSaves.back().resolve(true);
    rig.settle();
    EXPECT_EQ(rig.row->field()->text(), QStringLiteral("sk-2x"));
    EXPECT_EQ(rig.reported.size(), reports);
}

TEST(SecureFieldRow, AFailedSaveKeepsTheTextAndSavingDisablesBothButtons) {
    RowRig rig(true);
    rig.type("sk-bad");
    rig.row->saveButton()->click();
    rig.settle();
    rig.row->update(rig.inputs(true, true));
    EXPECT_FALSE(rig.row->saveButton()->isEnabled());
    EXPECT_FALSE(rig.row->clearButton()->isEnabled());
    EXPECT_FALSE(rig.row->savingLine()->isHidden());
    EXPECT_TRUE(rig.row->field()->isEnabled()) << "the field can still be edited";
    const std::size_t reports = rig.reported.size();
    rig.pendingSaves.back().resolve(false);
    rig.row->update(rig.inputs(true, false));
    rig.settle();
    EXPECT_EQ(rig.row->field()->text(), QStringLiteral("sk-bad"));
    EXPECT_EQ(rig.reported.size(), reports);
    // Clear removes the stored key and leaves the typed text.
    rig.row->clearButton()->click();
    rig.settle();
    EXPECT_EQ(rig.clears, 1);
    EXPECT_EQ(rig.row->field()->text(), QStringLiteral("sk-bad"));
    // Leaving the screen tells the caller the field is empty to it now.
    rig.row->hide();
    EXPECT_EQ(rig.reported.back(), false);
}

TEST(SecureFieldRow, SaveGoesToTheOperationOfTheMomentOfThePress) {
    RowRig rig;
    rig.type("sk-3");
    // The section moved to another configuration after the row was drawn: its new save counts.
    std::vector<std::string> moved;
    SecureFieldRow::Inputs next = rig.inputs(false, false);
    next.onSave = [&moved](std::string key) -> Task<bool> {
        moved.push_back(std::move(key));
        return answerTrue();
    };
    rig.row->update(next);
    rig.row->saveButton()->click();
    rig.settle();
    EXPECT_EQ(moved, std::vector<std::string>{"sk-3"});
    EXPECT_TRUE(rig.saved.empty());
}

std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(SecureFieldRowKeyring, SavesIntoAndClearsFromTheKeyringAndNeverIntoTheSettingsFile) {
    if (!testsupport::useTestKeyring()) {
        if (testsupport::keyringRequired()) {
            FAIL() << "the keyring service is not up";
        }
        GTEST_SKIP() << "no private keyring (scripts/services/keyring.sh)";
    }
    test::Window window(520, 200);
    auto keyring = std::make_shared<SecretServiceCredentialStore>(
        "dev.eriverizav.ori.credentials.test." + Uuid::random().uuidString());
    SettingsModelRig settings(window.executor, keyring);
    const std::shared_ptr<OnlineTranscriptionSettings> online = settings.transcription();
    online->setProvider(OnlineTranscriptionProvider::openAICompatible);
    online->setEndpoint("https://speech.example.com/v1");
    window.executor.runUntilIdle();
    std::vector<bool> reported;
    const auto inputs = [&] {
        return SecureFieldRow::Inputs{
            "API key",
            std::nullopt,
            online->apiKeyConfigured(),
            online->isSavingCredential(),
            true,
            [online](std::string key) { return online->saveAPIKey(std::move(key)); },
            [online] { return online->saveAPIKey(std::nullopt); },
            [&reported](bool holds) { reported.push_back(holds); }};
    };
    auto* row = new SecureFieldRow(inputs(), &window.root);
    window.show();
    const auto settle = [&] {
        window.executor.runUntilIdle();
        QApplication::processEvents();
        row->update(inputs());
    };

    QTest::keyClicks(row->field(), "sk-private-7");
    row->saveButton()->click();
    settle();
    const std::optional<std::string> account = online->credentialAccount();
    ASSERT_TRUE(account.has_value());
    EXPECT_EQ(keyring->read(*account), "sk-private-7");
    EXPECT_TRUE(online->apiKeyConfigured());
    EXPECT_TRUE(row->field()->text().isEmpty());
    EXPECT_EQ(reported.back(), false);
    EXPECT_FALSE(row->clearButton()->isHidden());
    EXPECT_EQ(fileText(settings.file).find("sk-private-7"), std::string::npos);

    // An endpoint that names no account: the vault refuses, the text stays, nothing is stored
    // anywhere else in its place.
    online->setEndpoint("not a server");
    settle();
    QTest::keyClicks(row->field(), "sk-refused-9");
    row->saveButton()->click();
    settle();
    EXPECT_EQ(row->field()->text(), QStringLiteral("sk-refused-9"));
    EXPECT_TRUE(online->credentialError().has_value());
    EXPECT_EQ(fileText(settings.file).find("sk-refused-9"), std::string::npos);

    online->setEndpoint("https://speech.example.com/v1");
    settle();
    row->clearButton()->click();
    settle();
    EXPECT_EQ(keyring->read(*account), std::nullopt);
    EXPECT_FALSE(online->apiKeyConfigured());
    delete row;
}

} // namespace
} // namespace orlune::settingspanetest
