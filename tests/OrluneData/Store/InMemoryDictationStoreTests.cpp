#include "Core/Async/ManualExecutor.hpp"
#include "Core/Async/RunBlocking.hpp"
#include "OrluneData/Store/InMemoryDictationStore.hpp"
#include "tests/OrluneData/Store/StoreTestSupport.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace orlune {
namespace {

using namespace storetest;
using ::testing::ElementsAre;

TEST(InMemoryDictationStoreTests, SnippetsComeBackAsSavedInCodePointOrder) {
    InMemoryDictationStore store;
    const Snippet verbatim = Snippet::fromJson(Json::parse(
        R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","shortcut":"/B","expansion":"x",)"
        R"("scope":"personal","createdAt":1.0})"));
    const Snippet small = snippet("/a");
    await(store.upsertSnippet(small));
    await(store.upsertSnippet(verbatim));
    EXPECT_THAT(await(store.allSnippets()), ElementsAre(verbatim, small));
}

TEST(InMemoryDictationStoreTests, OperationsFinishWithoutWaitingForTime) {
    ManualExecutor executor;
    InMemoryDictationStore store;
    const Dictation d = dictation(at(1));
    runUntilIdle(executor, store.saveDictation(d));
    EXPECT_THAT(runUntilIdle(executor, store.allDictations()), ElementsAre(d));
}

} // namespace
} // namespace orlune
