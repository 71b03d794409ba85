#include "Core/Json/JsonCoding.hpp"
#include "OrluneData/KeyboardVoice/KeyboardVoiceStore.hpp"
#include "tests/Support/Files/FifoTrap.hpp"
#include "tests/Support/Files/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

namespace orlune {
namespace {

using Command = KeyboardVoiceCommand;
using Kind = KeyboardVoiceError::Kind;
using Phase = KeyboardVoicePhase;
namespace fs = std::filesystem;

const Date kStart = Date::fromSecondsSinceReferenceDate(800000000);
const char* kDisclosure = "Speech is transcribed on this computer.";

Date at(double seconds) {
    return kStart.adding(seconds);
}

template <class F>
std::optional<Kind> errorOf(F&& f) {
    try {
        f();
    } catch (const KeyboardVoiceError& e) {
        return e.kind();
    }
    return std::nullopt;
}

mode_t modeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeAll(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

struct StoreFixture : testing::Test {
    testsupport::TempDirectory temp{"orlune-kv-store"};
    fs::path dir = temp.path() / "group" / "KeyboardVoice";
    KeyboardVoiceStore store{KeyboardVoiceStorage(dir)};
    fs::path file = dir / KeyboardVoiceStorage::envelopeFileName;

    Command command(const Uuid& session, Command::Action action) {
        return Command{Uuid::random(), session, std::move(action)};
    }
};

TEST_F(StoreFixture, WithoutAFile) {
    EXPECT_EQ(store.snapshot(kStart), std::nullopt);
    EXPECT_EQ(store.claimResult(Uuid::random(), Uuid::random(), true, kStart), std::nullopt);
    const Uuid session = Uuid::random();
    const std::vector<std::pair<const char*, std::function<void()>>> ops{
        {"post", [&] { store.post(command(session, Command::EndSession{}), kStart); }},
        {"take", [&] { store.takeCommand(session, kStart); }},
        {"publish", [&] { store.publish(session, {}, kStart); }},
        {"retire", [&] { store.retireSession(session, kStart); }},
    };
    for (const auto& [name, op] : ops) {
        EXPECT_EQ(errorOf(op), Kind::unavailable) << name;
    }
    EXPECT_FALSE(fs::exists(file));
    store.startKeyboardSession(300, kDisclosure, kStart);
    EXPECT_EQ(modeOf(dir), 0700u);
    EXPECT_EQ(modeOf(dir.parent_path()), 0700u);
    EXPECT_EQ(modeOf(dir / KeyboardVoiceStorage::lockFileName), 0600u);
    EXPECT_EQ(modeOf(file), 0600u);
}

TEST_F(StoreFixture, ArgumentChecksComeFirst) {
    const Date nan = Date::fromSecondsSinceReferenceDate(NAN);
    EXPECT_EQ(errorOf([&] { store.snapshot(nan); }), Kind::invalidValue);
    for (const double lifetime : std::vector<double>{0.0, -1.0, INFINITY, NAN}) {
        EXPECT_EQ(errorOf([&] { store.startKeyboardSession(lifetime, kDisclosure, kStart); }),
                  Kind::invalidValue)
            << lifetime;
    }
    EXPECT_EQ(errorOf([&] { store.startKeyboardSession(10, "  \n ", kStart); }),
              Kind::invalidValue);
    EXPECT_EQ(errorOf([&] { store.startKeyboardSession(10, std::string(8193, 'd'), kStart); }),
              Kind::invalidValue);
    // Nothing was touched: the folder was never made.
    EXPECT_FALSE(fs::exists(dir));
    const auto snapshot = store.startKeyboardSession(900, kDisclosure, kStart);
    EXPECT_EQ(snapshot.expiresAt, at(300));
    const auto before = readAll(file);
    KeyboardVoicePublication level;
    level.audioLevel = NAN;
    EXPECT_EQ(errorOf([&] { store.publish(snapshot.sessionID, level, at(1)); }),
              Kind::invalidValue);
    KeyboardVoicePublication message;
    message.message = std::string(8193, 'm');
    EXPECT_EQ(errorOf([&] { store.publish(snapshot.sessionID, message, at(1)); }),
              Kind::invalidValue);
    EXPECT_EQ(readAll(file), before);
    EXPECT_EQ(KeyboardVoiceStore::handoffURL, "dudezuvere://keyboard");
}

TEST_F(StoreFixture, AgeingIsWrittenByAnyRead) {
    const auto snapshot = store.startKeyboardSession(300, kDisclosure, kStart);
    const auto aged = store.snapshot(at(6));
    ASSERT_TRUE(aged);
    EXPECT_FALSE(aged->acceptingCommands);
    const auto stored = decodeJsonText<KeyboardVoiceEnvelope>(readAll(file));
    EXPECT_FALSE(stored.snapshot.acceptingCommands);
    EXPECT_EQ(stored.snapshot.phase, Phase::closed);
    (void)snapshot;
}

TEST_F(StoreFixture, RefusalKeepsTheAgeingOnly) {
    const auto session = store.startKeyboardSession(300, kDisclosure, kStart).sessionID;
    const KeyboardVoiceRequest request{Uuid::random(), Uuid::random(), std::nullopt};
    store.post(command(session, Command::Start{request}), kStart);
    ASSERT_TRUE(store.takeCommand(session, kStart));
    KeyboardVoicePublication wrong;
    wrong.phase = Phase::failed;
    wrong.request = KeyboardVoiceRequest{Uuid::random(), Uuid::random(), std::nullopt};
    // 5 s later the session is retired by the ageing; the wrong publication is refused.
    EXPECT_EQ(errorOf([&] { store.publish(session, wrong, at(5)); }), Kind::wrongRequest);
    const auto stored = decodeJsonText<KeyboardVoiceEnvelope>(readAll(file));
    EXPECT_FALSE(stored.snapshot.acceptingCommands);
    EXPECT_EQ(stored.snapshot.phase, Phase::recording);
    EXPECT_EQ(stored.snapshot.heartbeatAt, kStart);
}

TEST_F(StoreFixture, UnreadableFiles) {
    store.startKeyboardSession(300, kDisclosure, kStart);
    auto envelope = decodeJsonText<KeyboardVoiceEnvelope>(readAll(file));
    const Uuid session = envelope.snapshot.sessionID;
    struct Row {
        const char* name;
        std::string text;
        Kind error;
    };
    auto version2 = toJson(envelope);
    version2["version"] = 2;
    auto loud = toJson(envelope);
    loud["snapshot"]["audioLevel"] = 1.5;
    auto falseImage = toJson(envelope);
    falseImage["snapshot"]["copiedImage"] = false;
    const std::vector<Row> rows{
        {"version2", version2.dump(), Kind::unsupportedVersion},
        {"levelOutOfRange", loud.dump(), Kind::corruptData},
        {"copiedImageFalse", falseImage.dump(), Kind::corruptData},
        {"notJson", "{\"version\":1,", Kind::corruptData},
        {"missingKey", R"({"version":1})", Kind::corruptData},
    };
    for (const auto& row : rows) {
        writeAll(file, row.text);
        const std::vector<std::pair<const char*, std::function<void()>>> ops{
            {"snapshot", [&] { store.snapshot(at(1)); }},
            {"post", [&] { store.post(command(session, Command::EndSession{}), at(1)); }},
            {"take", [&] { store.takeCommand(session, at(1)); }},
            {"claim", [&] { store.claimResult(Uuid::random(), Uuid::random(), true, at(1)); }},
        };
        for (const auto& [name, op] : ops) {
            EXPECT_EQ(errorOf(op), row.error) << row.name << " " << name;
        }
        EXPECT_EQ(readAll(file), row.text) << row.name;
    }
}

TEST_F(StoreFixture, ANewSessionReplacesACorruptFileAndKeepsItAside) {
    store.startKeyboardSession(300, kDisclosure, kStart);
    writeAll(file, "{\"version\":1,\"snapshot\":");
    EXPECT_EQ(errorOf([&] { store.snapshot(at(1)); }), Kind::corruptData);
    const auto snapshot = store.startKeyboardSession(300, kDisclosure, at(1));
    EXPECT_EQ(store.snapshot(at(1.5))->sessionID, snapshot.sessionID);
    const fs::path aside = dir / KeyboardVoiceStorage::setAsideFileName;
    EXPECT_EQ(readAll(aside), "{\"version\":1,\"snapshot\":");
    EXPECT_EQ(modeOf(file), 0600u);
    // Another version is a newer peer's file: not replaced.
    auto newer = toJson(decodeJsonText<KeyboardVoiceEnvelope>(readAll(file)));
    newer["version"] = 2;
    writeAll(file, newer.dump());
    EXPECT_EQ(errorOf([&] { store.startKeyboardSession(300, kDisclosure, at(2)); }),
              Kind::unsupportedVersion);
    EXPECT_EQ(readAll(file), newer.dump());
}

// A FIFO in the envelope's place is refused at once, even while the lock is held: a reader
// waiting on it would stall both processes. A new session keeps it aside like any unreadable
// file.
TEST_F(StoreFixture, AFifoInPlaceOfTheFileIsRefusedWithoutWaiting) {
    store.startKeyboardSession(300, kDisclosure, kStart);
    fs::remove(file);
    const testsupport::FifoTrap fifo(file);
    std::optional<Kind> error;
    EXPECT_TRUE(
        fifo.returnsWithoutAWriter([&] { error = errorOf([&] { store.snapshot(at(1)); }); }));
    EXPECT_EQ(error, Kind::corruptData);
    EXPECT_TRUE(
        fifo.returnsWithoutAWriter([&] { store.startKeyboardSession(300, kDisclosure, at(1)); }));
    EXPECT_EQ(fs::status(dir / KeyboardVoiceStorage::setAsideFileName).type(), fs::file_type::fifo);
    EXPECT_TRUE(store.snapshot(at(1.5)).has_value());
}

// No valid envelope comes near the cap; a larger file is refused without being read whole.
TEST_F(StoreFixture, AFileLargerThanAnyEnvelopeIsRefused) {
    store.startKeyboardSession(300, kDisclosure, kStart);
    const std::string valid = readAll(file);
    ASSERT_TRUE(store.snapshot(at(1)).has_value());
    // Still valid JSON: only its size is wrong.
    writeAll(file, valid + std::string(KeyboardVoiceStorage::maximumEnvelopeBytes, ' '));
    EXPECT_EQ(errorOf([&] { store.snapshot(at(1)); }), Kind::corruptData);
    // A sparse file of 3 GiB costs no more than that.
    fs::resize_file(file, 3ULL << 30);
    EXPECT_EQ(errorOf([&] { store.snapshot(at(1)); }), Kind::corruptData);
}

TEST_F(StoreFixture, LinksAndForeignFoldersAreRefused) {
    store.startKeyboardSession(300, kDisclosure, kStart);
    const fs::path lock = dir / KeyboardVoiceStorage::lockFileName;
    fs::remove(lock);
    fs::create_symlink(temp.path() / "elsewhere", lock);
    EXPECT_EQ(errorOf([&] { store.snapshot(at(1)); }), Kind::storageUnavailable);
    EXPECT_FALSE(fs::exists(temp.path() / "elsewhere"));

    // The app-group container: a link, or another user's folder, is refused.
    const fs::path runtime = temp.path() / "runtime";
    fs::create_directory(runtime);
    fs::create_directory(temp.path() / "target");
    fs::create_directory_symlink(temp.path() / "target", runtime / "group.dev.eriverizav.ori");
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    const auto shared = KeyboardVoiceStore::appGroup();
    EXPECT_EQ(shared.storage().directory(), runtime / "group.dev.eriverizav.ori" / "KeyboardVoice");
    EXPECT_EQ(errorOf([&] { shared.snapshot(kStart); }), Kind::storageUnavailable);
    fs::remove(runtime / "group.dev.eriverizav.ori");
    if (::geteuid() == 0) {
        fs::create_directory(runtime / "group.dev.eriverizav.ori");
        ASSERT_EQ(::chown((runtime / "group.dev.eriverizav.ori").c_str(), 65534, 65534), 0);
        EXPECT_EQ(errorOf([&] { shared.snapshot(kStart); }), Kind::storageUnavailable);
        fs::remove(runtime / "group.dev.eriverizav.ori");
    }
    shared.startKeyboardSession(300, kDisclosure, kStart);
    EXPECT_EQ(modeOf(runtime / "group.dev.eriverizav.ori"), 0700u);
    ::unsetenv("XDG_RUNTIME_DIR");
}

TEST_F(StoreFixture, WritesNeverExposeContentOutsideTheOwner) {
    // Every write goes through a fresh 0600 file renamed into place: the folder holds no other
    // file afterwards, and the envelope is never readable by group or others.
    const auto session = store.startKeyboardSession(300, kDisclosure, kStart).sessionID;
    ::chmod(file.c_str(), 0644);
    store.post(command(session, Command::EndSession{}), at(0.5));
    EXPECT_EQ(modeOf(file), 0600u);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"voice-session.json", "voice-session.lock"}));
}

TEST_F(StoreFixture, ModesHoldUnderAPermissiveUmask) {
    // The files are created with their final mode: a umask that lets everything through must not
    // leave a readable file behind, even for a moment before a chmod.
    const mode_t previous = ::umask(0);
    const auto session = store.startKeyboardSession(300, kDisclosure, kStart).sessionID;
    store.post(Command{Uuid::random(), session, Command::EndSession{}}, at(0.5));
    ::umask(previous);
    EXPECT_EQ(modeOf(dir), 0700u);
    EXPECT_EQ(modeOf(dir.parent_path()), 0700u);
    EXPECT_EQ(modeOf(dir / KeyboardVoiceStorage::lockFileName), 0600u);
    EXPECT_EQ(modeOf(file), 0600u);
}

} // namespace
} // namespace orlune
