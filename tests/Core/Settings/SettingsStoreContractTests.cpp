// What every settings store promises, run against the in-memory store and the settings file.
#include "Core/Settings/InMemorySettingsStore.hpp"
#include "Core/Settings/JsonFileSettingsStore.hpp"
#include "tests/Support/Files/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace orlune {
namespace {

// A row of the instantiation at the bottom. The name becomes the suffix of each test's name, and
// oneValuePerKey picks the branch in ATextAndAFlagUnderOneKey, the one place where the two stores
// are expected to differ.
struct StoreKind {
    std::string name;
    // Builds a store for the given folder. SetUp calls it for the main store and
    // HoldersOfOneStoreSeeEachOthersWritesAndTwoStoresShareNothing calls it again for a second
    // one, so it must return a separate store on each call.
    std::function<std::shared_ptr<SettingsStore>(const std::filesystem::path& folder)> make;
    // One key holds one value (a text replaces a flag and the reverse), as in the settings
    // file; the in-memory store keeps texts and flags apart.
    bool oneValuePerKey;
};

// GoogleTest constructs a new fixture for each test, so each test starts with its own directory
// and a store that no other test has written to.
class SettingsStoreContract : public testing::TestWithParam<StoreKind> {
protected:
    void SetUp() override { store = GetParam().make(directory.path()); }

    // Declared before store because members are destroyed in reverse order: the fixture lets go of
    // the store first and the directory goes afterwards.
    testsupport::TempDirectory directory{"orlune-settings"};
    std::shared_ptr<SettingsStore> store;
};

TEST_P(SettingsStoreContract, AFlagNeverWrittenReadsAsTheDefaultAndAStoredFalseStaysFalse) {
    // Reading the missing key with both defaults also shows that a read stores nothing: if the
    // first read saved its default, the second would return true.
    EXPECT_TRUE(store->bool_("orlune.settings.haptics", true));
    EXPECT_FALSE(store->bool_("orlune.settings.haptics", false));
    store->setBool(false, "orlune.settings.haptics");
    // The default is the opposite of the stored value, so a store that took a stored false for a
    // missing key would return true here and fail.
    EXPECT_FALSE(store->bool_("orlune.settings.haptics", true));
    store->setBool(true, "orlune.settings.haptics");
    EXPECT_TRUE(store->bool_("orlune.settings.haptics", false));
}

TEST_P(SettingsStoreContract, TheEmptyTextIsKeptAndNothingRemovesTheKey) {
    const std::string key = "orlune.settings.defaultFolderID";
    store->setString(std::nullopt, key); // removing what is not there changes nothing
    EXPECT_EQ(store->string(key), std::nullopt);
    store->setString("", key);
    // A present but empty text must stay distinct from std::nullopt, which is what a missing key
    // gives.
    EXPECT_EQ(store->string(key), std::optional<std::string>(""));
    store->setString("A", key);
    store->setString("B", key);
    EXPECT_EQ(store->string(key), std::optional<std::string>("B"));
    store->setString(std::nullopt, key);
    EXPECT_EQ(store->string(key), std::nullopt);
}

TEST_P(SettingsStoreContract, KeysAreKeptExactly) {
    // Keys that would collide or change if a store split them at dots or slashes, folded case, or
    // mishandled escapes and non-ASCII text.
    const std::vector<std::string> keys = {
        "apple.account.https://accounts.example.com:8443.retired",
        "orlune.settings.polishing.providers.azureOpenAI.endpoint",
        "orlune.settings.transcription.profiles.openAICompatible",
        "Orlune.Settings.PolishingMode",
        "orlune.settings.polishingmode",
        "with space/and\\back \u00E9",
    };
    // All the writes come before the first read, so a collision shows up. If case were folded, the
    // entry at index 3 would read back "value 4" instead of "value 3".
    for (std::size_t i = 0; i < keys.size(); ++i) {
        store->setString("value " + std::to_string(i), keys[i]);
    }
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(store->string(keys[i]), "value " + std::to_string(i)) << keys[i];
    }
    // This is a leading part of a key written above, ending at a dot. It was never written itself,
    // so it must read as missing.
    EXPECT_EQ(store->string("orlune.settings.polishing.providers.azureOpenAI"), std::nullopt);
}

TEST_P(SettingsStoreContract, ATextAndAFlagUnderOneKey) {
    const std::string key = "orlune.settings.saveAudio";
    store->setString("no", key);
    if (GetParam().oneValuePerKey) {
        // The key is present, so its text decides and the default is not used.
        EXPECT_FALSE(store->bool_(key, true));
        store->setBool(true, key);
        // The flag has replaced the text, so the key now has no text to return.
        EXPECT_EQ(store->string(key), std::nullopt);
        EXPECT_TRUE(store->bool_(key, false));
    } else {
        // The text "no" is invisible to a flag read here, and no flag has been written, so the
        // default comes back.
        EXPECT_TRUE(store->bool_(key, true));
        store->setBool(false, key);
        EXPECT_EQ(store->string(key), std::optional<std::string>("no"));
        EXPECT_FALSE(store->bool_(key, true));
    }
}

TEST_P(SettingsStoreContract, HoldersOfOneStoreSeeEachOthersWritesAndTwoStoresShareNothing) {
    // Copies the pointer, not the store, so both names refer to one object.
    const std::shared_ptr<SettingsStore> sameStore = store;
    store->setString("grid", "orlune.settings.libraryLayout");
    EXPECT_EQ(sameStore->string("orlune.settings.libraryLayout"), "grid");

    // A second directory is needed because the file store's path is derived from the folder; the
    // same folder would give both stores one file.
    testsupport::TempDirectory elsewhere{"orlune-settings"};
    const auto other = GetParam().make(elsewhere.path());
    EXPECT_EQ(other->string("orlune.settings.libraryLayout"), std::nullopt);
    other->setBool(true, "orlune.settings.autoTitle");
    // Checks the other direction: a write to the second store must not appear in the first.
    EXPECT_FALSE(store->bool_("orlune.settings.autoTitle", false));
}

TEST_P(SettingsStoreContract, ConcurrentWritersLoseNothing) {
    constexpr int kThreads = 4;
    constexpr int kWrites = 40;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while the threads run. The text keys
        // are unique to a thread and an index, 160 in all, while each thread rewrites a single
        // flag key 40 times.
        writers.emplace_back([this, t] {
            for (int i = 0; i < kWrites; ++i) {
                store->setString(std::to_string(i),
                                 "writer." + std::to_string(t) + ".key" + std::to_string(i));
                store->setBool(i % 2 == 0, "writer." + std::to_string(t) + ".flag");
            }
        });
    }
    // The joins must come before the checks so that every write has finished, and before the
    // vector is destroyed, since destroying a joinable std::thread terminates the program.
    for (auto& writer : writers) {
        writer.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kWrites; ++i) {
            EXPECT_EQ(store->string("writer." + std::to_string(t) + ".key" + std::to_string(i)),
                      std::to_string(i));
        }
        // The last write of each thread has i = 39, and 39 % 2 is 1, so the flag ends as false.
        // The default of true makes a lost flag fail too.
        EXPECT_FALSE(store->bool_("writer." + std::to_string(t) + ".flag", true));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Stores, SettingsStoreContract,
    testing::Values(StoreKind{"InMemory",
                              [](const std::filesystem::path&) -> std::shared_ptr<SettingsStore> {
                                  return std::make_shared<InMemorySettingsStore>();
                              },
                              false},
                    StoreKind{
                        "JsonFile",
                        [](const std::filesystem::path& folder) -> std::shared_ptr<SettingsStore> {
                            // Nothing here creates the "config" folder, so the file store must
                            // also work when the parent folder of its file is not there yet.
                            return std::make_shared<JsonFileSettingsStore>(
                                folder / "config" / JsonFileSettingsStore::kFileName);
                        },
                        true}),
    [](const testing::TestParamInfo<StoreKind>& param) { return param.param.name; });

} // namespace
} // namespace orlune
