#include "OrluneFeatures/Library/SnippetsViewModel.hpp"
#include "tests/OrluneFeatures/Fakes/LibraryFixture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orlune {
namespace {

using namespace librarytest;

Snippet snippet(std::string_view shortcut, std::string expansion, Scope scope = Scope::personal) {
    return Snippet(Uuid::random(), shortcut, std::move(expansion), scope,
                   Date::fromSecondsSinceReferenceDate(5));
}

class SnippetsTest : public LibraryTest {
protected:
    std::shared_ptr<SnippetsViewModel> model =
        std::make_shared<SnippetsViewModel>(store, executor, clock);

    void seedSnippets(const std::vector<Snippet>& snippets) {
        for (const Snippet& s : snippets) {
            seed(store->inner().upsertSnippet(s));
        }
        await(model->load());
    }
    std::vector<std::string> shortcuts() {
        std::vector<std::string> out;
        for (const Snippet& s : await(store->inner().allSnippets())) {
            out.push_back(s.shortcut());
        }
        return out;
    }
};

TEST_F(SnippetsTest, AddStoresTheNormalisedShortcutAndRefusesInvalidOnes) {
    const std::optional<Snippet> sig = await(model->add(" //Sig ", "  Best, Ana ", Scope::team));
    ASSERT_TRUE(sig);
    EXPECT_EQ(sig->shortcut(), "/sig");
    EXPECT_EQ(sig->expansion, "Best, Ana");
    EXPECT_EQ(sig->createdAt, clock->now());

    store->forgetCalls();
    EXPECT_EQ(await(model->add("/", "x", Scope::personal)), std::nullopt);
    EXPECT_EQ(await(model->add("  ", "x", Scope::personal)), std::nullopt);
    EXPECT_EQ(await(model->add("/ok", " \n", Scope::personal)), std::nullopt);
    EXPECT_TRUE(store->calls().empty());
    EXPECT_EQ(model->lastErrorMessage(), std::nullopt);

    EXPECT_EQ(await(model->add("SIG", "other", Scope::personal)), std::nullopt);
    EXPECT_EQ(model->lastErrorMessage(), "That shortcut is already used by another snippet");
}

TEST_F(SnippetsTest, AnEditWithTheSameShortcutSavesInPlace) {
    const Snippet sig = snippet("/sig", "Best");
    seedSnippets({sig});
    const std::optional<Snippet> saved = await(model->update(sig, " /SIG", "Cheers", Scope::team));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->id(), sig.id());
    EXPECT_EQ(saved->expansion, "Cheers");
    EXPECT_EQ(model->snippets(), std::vector<Snippet>{*saved});
}

TEST_F(SnippetsTest, AChangedShortcutSavesTheReplacementBeforeDeletingTheOld) {
    const Snippet sig = snippet("/sig", "Best");
    seedSnippets({sig, snippet("/addr", "1 Main St")});
    store->forgetCalls();
    const std::optional<Snippet> sign = await(model->update(sig, "/sign", "Best", Scope::personal));
    ASSERT_TRUE(sign);
    EXPECT_NE(sign->id(), sig.id());
    EXPECT_EQ(sign->createdAt, sig.createdAt);
    EXPECT_EQ(store->calls(), (std::vector<std::string>{"allSnippets", "upsertSnippet",
                                                        "deleteSnippet", "allSnippets"}));
    EXPECT_EQ(shortcuts(), (std::vector<std::string>{"/addr", "/sign"}));

    EXPECT_EQ(await(model->update(*sign, "/addr", "x", Scope::personal)), std::nullopt);
    EXPECT_EQ(model->lastErrorMessage(), "That shortcut is already used by another snippet");
}

TEST_F(SnippetsTest, AReplacementWhoseOldSnippetCannotBeDeletedKeepsBoth) {
    const Snippet sig = snippet("/sig", "Best");
    seedSnippets({sig});
    store->fail("deleteSnippet", 1);
    const std::optional<Snippet> sign = await(model->update(sig, "/sign", "Best", Scope::personal));
    EXPECT_TRUE(sign.has_value()) << "the replacement was saved";
    EXPECT_EQ(model->lastErrorMessage(), "Couldn\u2019t save snippet");
    EXPECT_TRUE(logs.contains("Snippets", "replace snippet failed: disk I/O error"));
    EXPECT_EQ(shortcuts(), (std::vector<std::string>{"/sig", "/sign"})) << "nothing is lost";

    store->fail("upsertSnippet", 1);
    EXPECT_EQ(await(model->update(*sign, "/other", "Best", Scope::personal)), std::nullopt);
    EXPECT_EQ(shortcuts(), (std::vector<std::string>{"/sig", "/sign"}))
        << "a replacement that could not be saved leaves the old snippet";
}

TEST_F(SnippetsTest, ABatchIsNormalisedLikeSingleAdds) {
    seedSnippets({snippet("/addr", "1 Main St")});
    std::vector<Snippet> batch;
    batch.push_back(Snippet::fromJson(snippet("/x", "x").toJson()));
    Json sig = snippet("/x", "Best").toJson();
    sig["shortcut"] = "  /Sig";
    Json again = snippet("/x", "Cheers").toJson();
    again["shortcut"] = "sig";
    Json present = snippet("/x", "dup").toJson();
    present["shortcut"] = "/ADDR";
    Json invalid = snippet("/x", "y").toJson();
    invalid["shortcut"] = "//";
    const std::vector<Snippet> saved =
        await(model->addSnippets({Snippet::fromJson(sig), Snippet::fromJson(again),
                                  Snippet::fromJson(present), Snippet::fromJson(invalid)}));
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved.front().shortcut(), "/sig");
    EXPECT_EQ(saved.front().expansion, "Best");
    EXPECT_EQ(shortcuts(), (std::vector<std::string>{"/addr", "/sig"}));
}

TEST_F(SnippetsTest, SearchFindsShortcutsAndExpansionsInAnyCase) {
    seedSnippets({snippet("/sig", "Best"), snippet("/addr", "Sent from a SIGnal", Scope::team),
                  snippet("/other", "nothing")});
    model->setSearchText("SIG");
    EXPECT_EQ(model->visibleSnippets().size(), 2u);
    model->setAudience(OrluneAudience::team);
    EXPECT_EQ(model->visibleSnippets().size(), 1u);
}

TEST_F(SnippetsTest, DeleteUndoAndAStaleOffer) {
    const Snippet a = snippet("/a1", "a");
    const Snippet b = snippet("/b1", "b");
    seedSnippets({a, b});
    await(model->delete_(a));
    const DeletionKey first = *model->lastDeletedKey();
    await(model->delete_(b));
    model->clearLastDeleted(first);
    EXPECT_EQ(model->lastDeleted(), b);
    await(model->undoDelete());
    EXPECT_EQ(shortcuts(), std::vector<std::string>{"/b1"});
}

} // namespace
} // namespace orlune
