#include "Core/Json/Json.hpp"
#include "Core/Json/JsonParsing.hpp"
#include "Core/Log/LogCapture.hpp"
#include "Core/Settings/JsonFileSettingsStore.hpp"
#include "tests/Support/Files/TempDirectory.hpp"
#include "tests/Support/Process/ScopedEnvironment.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace orlune {
namespace {

namespace fs = std::filesystem;
using Opening = JsonFileSettingsStore::Opening;

std::string contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeFile(const fs::path& p, std::string_view bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

fs::perms modeOf(const fs::path& p) {
    return fs::symlink_status(p).permissions() & fs::perms::mask;
}

ino_t inodeOf(const fs::path& p) {
    struct stat info {};
    ::stat(p.c_str(), &info);
    return info.st_ino;
}

std::vector<fs::path> keptAsideFiles(const fs::path& folder) {
    std::vector<fs::path> out;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with("settings.json.damaged-")) {
            out.push_back(entry.path());
        }
    }
    return out;
}

class JsonFileSettingsStoreTest : public testing::Test {
protected:
    testsupport::TempDirectory directory{"orlune-settings"};
    const fs::path folder = directory.path() / "config" / "dev.eriverizav.ori";
    const fs::path file = folder / "settings.json";
};

TEST_F(JsonFileSettingsStoreTest, ValuesSurviveAReopenWithKeysKeptExactly) {
    {
        JsonFileSettingsStore store(file);
        EXPECT_EQ(store.opening(), Opening::absent);
        EXPECT_FALSE(fs::exists(file)) << "opening alone writes nothing";
        store.setString("parakeet", "orlune.settings.speechEngine");
        store.setString("", "orlune.settings.onlineCleanup.endpoint");
        store.setBool(false, "orlune.settings.haptics");
        store.setBool(true, "apple.account.https://accounts.example.com:8443.retired");
        store.setString("{\"keyCode\":49,\"modifiers\":[\"control\"],\"key\":\"Space\"}",
                        "orlune.settings.hotkey.shortcut");
        store.setString("caf\u00E9 \xF0\x9F\x8E\x99", "orlune.style.activeID");
        store.setString("gone", "orlune.settings.defaultFolderID");
        store.setString(std::nullopt, "orlune.settings.defaultFolderID");
    }
    EXPECT_EQ(modeOf(file), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(modeOf(folder), fs::perms::owner_all);
    const Json onDisk = Json::parse(contents(file));
    EXPECT_TRUE(onDisk.is_object());
    EXPECT_EQ(onDisk.at("apple.account.https://accounts.example.com:8443.retired"), true);

    JsonFileSettingsStore reopened(file);
    EXPECT_EQ(reopened.opening(), Opening::loaded);
    EXPECT_EQ(reopened.string("orlune.settings.speechEngine"), "parakeet");
    EXPECT_EQ(reopened.string("orlune.settings.onlineCleanup.endpoint"),
              std::optional<std::string>(""));
    EXPECT_FALSE(reopened.bool_("orlune.settings.haptics", true));
    EXPECT_TRUE(reopened.bool_("apple.account.https://accounts.example.com:8443.retired", false));
    EXPECT_EQ(reopened.string("orlune.settings.hotkey.shortcut"),
              "{\"keyCode\":49,\"modifiers\":[\"control\"],\"key\":\"Space\"}");
    EXPECT_EQ(reopened.string("orlune.style.activeID"), "caf\u00E9 \xF0\x9F\x8E\x99");
    EXPECT_EQ(reopened.string("orlune.settings.defaultFolderID"), std::nullopt);
    EXPECT_TRUE(reopened.bool_("orlune.settings.defaultFolderID", true));
    EXPECT_EQ(reopened.string("orlune.settings.haptics"), std::nullopt)
        << "a flag is not read as text";
}

// A file as large as the store takes, of short keys only, opens and saves in linear time: the
// ordered document's own parser and assignment walk every member per key, which kept this
// file's start (and every change after it) busy for minutes.
TEST_F(JsonFileSettingsStoreTest, AFileOfManyKeysOpensAndSaves) {
    std::string text = "{";
    std::size_t keys = 0;
    // Room left for the one key added below.
    while (text.size() + 64 < JsonFileSettingsStore::kMaximumFileBytes) {
        text += (keys == 0 ? "\"" : ",\"") + std::to_string(keys) + "\":\"\"";
        ++keys;
    }
    text += "}";
    fs::create_directories(folder);
    writeFile(file, text);
    {
        JsonFileSettingsStore store(file);
        ASSERT_EQ(store.opening(), Opening::loaded);
        EXPECT_EQ(store.string("0"), std::optional<std::string>(""));
        EXPECT_EQ(store.string(std::to_string(keys - 1)), std::optional<std::string>(""));
        store.setBool(true, "orlune.settings.haptics");
    }
    const Json onDisk = parseJsonText(contents(file));
    EXPECT_EQ(onDisk.size(), keys + 1);
    EXPECT_EQ(onDisk.at("orlune.settings.haptics"), true);
    // Written compact, as its reader takes it: the next start reads every setting.
    EXPECT_LE(fs::file_size(file), JsonFileSettingsStore::kMaximumFileBytes);
    EXPECT_EQ(JsonFileSettingsStore(file).opening(), Opening::loaded);
}

TEST_F(JsonFileSettingsStoreTest, ATextReplacesAFlagUnderTheSameKeyOnDiskToo) {
    {
        JsonFileSettingsStore store(file);
        store.setBool(true, "orlune.settings.autoTitle");
        store.setString("off", "orlune.settings.autoTitle");
    }
    JsonFileSettingsStore reopened(file);
    EXPECT_EQ(reopened.string("orlune.settings.autoTitle"), "off");
    EXPECT_FALSE(reopened.bool_("orlune.settings.autoTitle", true));
}

TEST_F(JsonFileSettingsStoreTest, AStoredTextReadsAsAFlag) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"true", true}, {"YES", true},    {"Yes", true}, {"1", true},
        {"-3", true},   {"false", false}, {"no", false}, {"0", false},
        {"", false},    {"2.5", false},   {"on", false}, {" 1", false},
    };
    JsonFileSettingsStore store(file);
    for (const auto& [text, expected] : cases) {
        store.setString(text, "flag");
        EXPECT_EQ(store.bool_("flag", !expected), expected) << '"' << text << '"';
    }
}

TEST_F(JsonFileSettingsStoreTest, AnUnchangedValueDoesNotRewriteTheFile) {
    JsonFileSettingsStore store(file);
    store.setString("grid", "orlune.settings.libraryLayout");
    store.setBool(true, "orlune.settings.autoTitle");
    const ino_t before = inodeOf(file);
    store.setString("grid", "orlune.settings.libraryLayout");
    store.setBool(true, "orlune.settings.autoTitle");
    store.setString(std::nullopt, "orlune.settings.absent");
    EXPECT_EQ(inodeOf(file), before);
    store.setString("list", "orlune.settings.libraryLayout");
    EXPECT_NE(inodeOf(file), before) << "a change is written by replacing the file";
}

TEST_F(JsonFileSettingsStoreTest, TextThatIsNotUtf8IsNotStored) {
    LogCapture capture;
    JsonFileSettingsStore store(file);
    store.setString("ok", "orlune.settings.locale");
    store.setString("\xFF\xFE", "orlune.settings.locale");
    store.setBool(true, "bad\xC3");
    EXPECT_EQ(store.string("orlune.settings.locale"), "ok");
    EXPECT_TRUE(store.bool_("bad\xC3", true));
    EXPECT_FALSE(store.bool_("bad\xC3", false));
    EXPECT_EQ(JsonFileSettingsStore(file).string("orlune.settings.locale"), "ok");
    EXPECT_EQ(capture.records("persistence").size(), 2u);
}

// The reader takes at most kMaximumFileBytes: a change that would write more is refused, so the
// next start still reads every setting, the value it replaced included.
TEST_F(JsonFileSettingsStoreTest, AChangeThatWouldOutgrowTheReaderIsNotStored) {
    LogCapture capture;
    const std::size_t cap = JsonFileSettingsStore::kMaximumFileBytes;
    {
        JsonFileSettingsStore store(file);
        store.setString("en-GB", "orlune.settings.locale");
        store.setString("short prompt", "orlune.style.custom");
        store.setString(std::string(cap, 'x'), "orlune.style.custom");
        store.setString(std::string(cap / 2, 'y'), "orlune.style.huge");
        store.setString(std::string(cap / 2, 'z'), "orlune.style.other");
        EXPECT_EQ(store.string("orlune.style.custom"), "short prompt");
        EXPECT_EQ(store.string("orlune.style.huge"), std::string(cap / 2, 'y'));
        EXPECT_EQ(store.string("orlune.style.other"), std::nullopt) << "its own change went";
    }
    EXPECT_LE(fs::file_size(file), cap);
    EXPECT_EQ(capture.records("persistence").size(), 2u);
    const JsonFileSettingsStore reopened(file);
    EXPECT_EQ(reopened.opening(), Opening::loaded);
    EXPECT_EQ(reopened.string("orlune.settings.locale"), "en-GB");
    EXPECT_EQ(reopened.string("orlune.style.custom"), "short prompt");
    EXPECT_EQ(reopened.string("orlune.style.huge"), std::string(cap / 2, 'y'));
}

TEST_F(JsonFileSettingsStoreTest, ADamagedFileIsKeptAsideAndTheDefaultsUsed) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"cut short", "{\"orlune.settings.locale\": \"en-G"},
        {"not JSON", "locale = en-GB\n"},
        {"empty", ""},
        {"an array", "[\"orlune.settings.locale\"]"},
        {"a null value", "{\"orlune.settings.locale\": null}"},
        {"not UTF-8", "{\"orlune.settings.locale\": \"\xFF\"}"},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        fs::remove_all(folder);
        fs::create_directories(folder);
        writeFile(file, bytes);
        LogCapture capture;
        {
            JsonFileSettingsStore store(file);
            EXPECT_EQ(store.opening(), Opening::keptAside);
            EXPECT_EQ(store.string("orlune.settings.locale"), std::nullopt);
            ASSERT_TRUE(store.keptAsidePath());
            EXPECT_EQ(keptAsideFiles(folder), std::vector<fs::path>{*store.keptAsidePath()});
            EXPECT_EQ(contents(*store.keptAsidePath()), bytes) << "nothing of it is lost";
            EXPECT_FALSE(fs::exists(file));
            ASSERT_EQ(capture.records("persistence").size(), 1u);
            EXPECT_NE(capture.records("persistence")[0].message.find("kept it as"),
                      std::string::npos);
            store.setString("fr-FR", "orlune.settings.locale");
        }
        JsonFileSettingsStore reopened(file);
        EXPECT_EQ(reopened.opening(), Opening::loaded);
        EXPECT_EQ(reopened.string("orlune.settings.locale"), "fr-FR");
    }
}

// One value of the wrong type costs that setting only: the others are kept (and saved again
// at the next change), and the file is kept aside as for any damage.
TEST_F(JsonFileSettingsStoreTest, AWronglyTypedValueDropsThatSettingOnly) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a number", "{\"orlune.settings.locale\": \"en-GB\", \"x\": 3, \"y\": true}"},
        {"a null", "{\"x\": null, \"orlune.settings.locale\": \"en-GB\", \"y\": true}"},
        {"an object and a list",
         "{\"x\": {}, \"orlune.settings.locale\": \"en-GB\", \"z\": [1], \"y\": true}"},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        fs::remove_all(folder);
        fs::create_directories(folder);
        writeFile(file, bytes);
        LogCapture capture;
        {
            JsonFileSettingsStore store(file);
            EXPECT_EQ(store.opening(), Opening::keptAside);
            EXPECT_EQ(store.string("orlune.settings.locale"), "en-GB");
            EXPECT_TRUE(store.bool_("y", false));
            EXPECT_EQ(store.string("x"), std::nullopt);
            ASSERT_TRUE(store.keptAsidePath());
            EXPECT_EQ(contents(*store.keptAsidePath()), bytes) << "nothing of it is lost";
            ASSERT_EQ(capture.records("persistence").size(), 1u);
            EXPECT_NE(capture.records("persistence")[0].message.find("\"x\""), std::string::npos);
            store.setString("fr-FR", "orlune.settings.other");
        }
        JsonFileSettingsStore reopened(file);
        EXPECT_EQ(reopened.opening(), Opening::loaded);
        EXPECT_EQ(reopened.string("orlune.settings.locale"), "en-GB");
        EXPECT_EQ(reopened.string("orlune.settings.other"), "fr-FR");
    }
}

TEST_F(JsonFileSettingsStoreTest, ASecondDamagedFileGetsItsOwnName) {
    LogCapture capture;
    fs::create_directories(folder);
    writeFile(file, "first");
    JsonFileSettingsStore first(file);
    writeFile(file, "second");
    JsonFileSettingsStore second(file);
    ASSERT_TRUE(first.keptAsidePath() && second.keptAsidePath());
    EXPECT_NE(*first.keptAsidePath(), *second.keptAsidePath());
    EXPECT_EQ(contents(*first.keptAsidePath()), "first");
    EXPECT_EQ(contents(*second.keptAsidePath()), "second");
}

// Making a file belong to someone else needs root; as any other user the test cannot set up
// the situation it checks.
bool canGiveAway() {
    return ::geteuid() == 0;
}
constexpr uid_t kOtherUser = 65534;

TEST_F(JsonFileSettingsStoreTest, AnotherUsersFileIsNeitherReadNorReplaced) {
    if (!canGiveAway()) {
        GTEST_SKIP() << "only root can make a file that belongs to another user";
    }
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_all);
    const std::string planted = "{\"orlune.settings.speechEngine\": \"online\"}";
    writeFile(file, planted);
    ASSERT_EQ(::chown(file.c_str(), kOtherUser, kOtherUser), 0);
    LogCapture capture;
    JsonFileSettingsStore store(file);
    EXPECT_EQ(store.opening(), Opening::refused);
    EXPECT_EQ(store.string("orlune.settings.speechEngine"), std::nullopt);
    store.setString("parakeet", "orlune.settings.speechEngine");
    EXPECT_EQ(store.string("orlune.settings.speechEngine"), "parakeet") << "kept for this run";
    EXPECT_EQ(contents(file), planted);
    EXPECT_TRUE(keptAsideFiles(folder).empty());
    ASSERT_EQ(capture.records("persistence").size(), 1u);
    EXPECT_NE(capture.records("persistence")[0].message.find("belongs to another user"),
              std::string::npos);
}

TEST_F(JsonFileSettingsStoreTest, AFolderOfAnotherUserIsRefused) {
    if (!canGiveAway()) {
        GTEST_SKIP() << "only root can make a folder that belongs to another user";
    }
    fs::create_directories(folder);
    ASSERT_EQ(::chown(folder.c_str(), kOtherUser, kOtherUser), 0);
    LogCapture capture;
    JsonFileSettingsStore store(file);
    EXPECT_EQ(store.opening(), Opening::refused);
    store.setBool(true, "orlune.settings.autoTitle");
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(JsonFileSettingsStoreTest, SomethingOtherThanAFileIsRefusedWithoutHanging) {
    fs::create_directories(folder);
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    LogCapture capture;
    JsonFileSettingsStore store(file);
    EXPECT_EQ(store.opening(), Opening::refused);
    store.setString("x", "y");
    EXPECT_EQ(fs::status(file).type(), fs::file_type::fifo);
}

TEST_F(JsonFileSettingsStoreTest, AFailedSaveKeepsTheValueLogsOnceAndTheNextSaveWritesAll) {
    LogCapture capture;
    JsonFileSettingsStore store(file);
    store.setString("de-DE", "orlune.settings.locale");
    fs::remove_all(folder);
    store.setString("grid", "orlune.settings.libraryLayout");
    store.setBool(true, "orlune.settings.haptics");
    EXPECT_EQ(store.string("orlune.settings.libraryLayout"), "grid");
    EXPECT_EQ(capture.records("persistence").size(), 1u) << "one line for a run of failures";

    fs::create_directories(folder);
    store.setBool(false, "orlune.settings.autoTitle");
    JsonFileSettingsStore reopened(file);
    EXPECT_EQ(reopened.string("orlune.settings.locale"), "de-DE");
    EXPECT_EQ(reopened.string("orlune.settings.libraryLayout"), "grid");
    EXPECT_TRUE(reopened.bool_("orlune.settings.haptics", false));
    EXPECT_FALSE(reopened.bool_("orlune.settings.autoTitle", true));
}

TEST_F(JsonFileSettingsStoreTest, TheDefaultFileLivesInTheConfigurationFolder) {
    fs::path path;
    {
        const testsupport::ScopedEnvironment environment(
            {{"XDG_CONFIG_HOME", (directory.path() / "xdg").string()}});
        path = JsonFileSettingsStore::defaultPath();
    }
    EXPECT_EQ(path, directory.path() / "xdg" / "dev.eriverizav.ori" / "settings.json");
}

} // namespace
} // namespace orlune
