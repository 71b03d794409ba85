/*
 * Checks how AccountSectionState::make turns an optional account and a phase into the labels and
 * button flags of the account section. A table pairs the phases with both account cases, and
 * smaller tests cover the shown name, equality, the default footnote and the deletion texts. The
 * state is a plain value computed from its two inputs, so no service, view model or executor takes
 * part.
 */
#include "OrluneFeatures/Account/AccountSectionState.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace orlune {
namespace {

using Phase = AppleAccountPhase;

const AppleAccount kAda{*Uuid::parse("6F9619FF-8B86-D011-B42D-00C04FC964FF"), "001.ada",
                        "Ada Lovelace"};
const char* const kFootnote = "Recording, saving and editing always work without an account.";

// The rows follow two rules. The sign-in control needs no account and a phase other than signing
// out or deleting, so it stays up while checking or authorizing. Sign-out and delete need an
// account and a phase of idle or failed, so a failure leaves them usable for another try.
TEST(AccountSectionState, FollowsEveryPhaseWithAndWithoutAnAccount) {
    struct Row {
        Phase phase;
        bool withAccount;
        std::optional<std::string> activity;
        std::optional<std::string> error;
        bool signInControl;
        bool signOutAndDelete;
    };
    const std::string failure = "The account service is unavailable. You can still use and "
                                "save notes locally.";
    const std::vector<Row> rows{
        {Phase::idle(), false, std::nullopt, std::nullopt, true, false},
        {Phase::idle(), true, std::nullopt, std::nullopt, false, true},
        {Phase::checking(), false, "Checking your account\u2026", std::nullopt, true, false},
        {Phase::checking(), true, "Checking your account\u2026", std::nullopt, false, false},
        {Phase::authorizing(), false, "Signing in\u2026", std::nullopt, true, false},
        {Phase::authorizing(), true, "Signing in\u2026", std::nullopt, false, false},
        {Phase::signingOut(), false, "Signing out\u2026", std::nullopt, false, false},
        {Phase::signingOut(), true, "Signing out\u2026", std::nullopt, false, false},
        {Phase::deleting(), false, "Deleting your account\u2026", std::nullopt, false, false},
        {Phase::deleting(), true, "Deleting your account\u2026", std::nullopt, false, false},
        {Phase::failed(failure), false, std::nullopt, failure, true, false},
        {Phase::failed(failure), true, std::nullopt, failure, false, true},
    };
    for (const Row& row : rows) {
        const auto account = row.withAccount ? std::optional<AppleAccount>(kAda) : std::nullopt;
        const auto state = AccountSectionState::make(account, row.phase);
        // Gives each row its own number in a failure: kind 3 with an account traces as 7, so an
        // odd number means an account and half of it, rounded down, is the kind.
        SCOPED_TRACE(static_cast<int>(row.phase.kind()) * 2 + (row.withAccount ? 1 : 0));
        EXPECT_EQ(state.identityValue, row.withAccount ? "Ada Lovelace" : "Not signed in");
        EXPECT_EQ(state.activityLabel, row.activity);
        EXPECT_EQ(state.errorMessage, row.error);
        EXPECT_EQ(state.isSignedIn, row.withAccount);
        EXPECT_EQ(state.showsSignInControl, row.signInControl);
        EXPECT_EQ(state.showsSignOut, row.signOutAndDelete);
        EXPECT_EQ(state.showsDeleteAccount, row.signOutAndDelete);
        EXPECT_EQ(state.footnote, kFootnote);
    }
}

TEST(AccountSectionState, NamesTheAccountByItsTrimmedDisplayName) {
    // The fallback is chosen after trimming, so a name of spaces, newlines and tabs counts as
    // missing.
    for (const auto& [name, shown] :
         std::vector<std::pair<std::optional<std::string>, std::string>>{
             {std::nullopt, "Apple account"},
             {"", "Apple account"},
             {" \n\t", "Apple account"},
             {"  Ada Lovelace \n", "Ada Lovelace"}}) {
        const AppleAccount account{kAda.id, kAda.appleUserID, name};
        EXPECT_EQ(AccountSectionState::make(account, Phase::idle()).identityValue, shown);
    }
}

TEST(AccountSectionState, ComparesEveryFieldAndDefaultsTheFootnote) {
    // The values are positional and the lone true is showsSignInControl. The footnote is left out
    // so that its default applies.
    const AccountSectionState built{"Not signed in", std::nullopt, std::nullopt, false, true,
                                    false,           false};
    EXPECT_EQ(built.footnote, kFootnote);
    EXPECT_EQ(built, AccountSectionState::make(std::nullopt, Phase::idle()));
    AccountSectionState other = built;
    // An optional holding an empty string is not equal to nullopt, so this alone must make the
    // states differ.
    other.errorMessage = "";
    EXPECT_NE(other, built);
    other = built;
    other.showsDeleteAccount = true;
    EXPECT_NE(other, built);
}

TEST(AccountSectionStateDeletion, StandardTextsExplainWhatDeletionDoes) {
    const auto& standard = AccountSectionState::Deletion::standard;
    EXPECT_EQ(standard.title, "Delete your Orlune account?");
    EXPECT_EQ(standard.confirm, "Delete account");
    EXPECT_EQ(standard, AccountSectionState::Deletion{});
    // Looks for the promises inside the message, so the wording around them can change without
    // breaking the test.
    EXPECT_NE(standard.message.find("stay on this device"), std::string::npos);
    EXPECT_NE(standard.message.find("Apple Account itself is not deleted"), std::string::npos);
    AccountSectionState::Deletion changed;
    changed.confirm = "Delete";
    EXPECT_NE(changed, standard);
}

} // namespace
} // namespace orlune
