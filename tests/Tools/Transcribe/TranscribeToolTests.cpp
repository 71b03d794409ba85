#include "Core/Credentials/SecretServiceCredentialStore.hpp"
#include "Core/Transcription/OnlineTranscriptionConfiguration.hpp"
#include "tests/Support/Audio/SpeechFixtures.hpp"
#include "tests/Support/Credentials/TestKeyring.hpp"
#include "tests/Support/Net/FakeTranscriptionService.hpp"
#include "tests/Support/Process/RunShell.hpp"
#include "tests/Support/Process/ScopedEnvironment.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

namespace orlune {
namespace {

using testsupport::FakeTranscriptionService;
using testsupport::SpeechFixtures;

struct ToolRun {
    // -1 when the tool did not exit by itself (a signal ended it).
    int exitCode = -1;
    std::string messages;
};

// Runs the tool on `file` and keeps what it says on standard error.
ToolRun transcribe(const std::filesystem::path& file) {
    const std::string command =
        std::string("'") + ORLUNE_TRANSCRIBE_TOOL + "' '" + file.string() + "' 2>&1 >/dev/null";
    testsupport::ShellRun shell = testsupport::runShell(command);
    ToolRun run;
    run.exitCode = shell.exitCode;
    run.messages = std::move(shell.output);
    return run;
}

// One second of a tone from ffmpeg, `channels` channels of ADTS AAC.
std::filesystem::path adts(const std::filesystem::path& file, int channels) {
    EXPECT_EQ(SpeechFixtures::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                   "sine=f=440:d=1:r=44100", "-ac", std::to_string(channels),
                                   "-c:a", "aac", "-f", "adts", file.string()}),
              0);
    return file;
}

// Two files joined into one whose channels drop part-way, and a playlist named as a take: the
// tool transcribes the first and refuses the second with a reason, and is never killed.
TEST(TranscribeTool, JoinedFilesAreTranscribedAndPlaylistsRefusedWithAReason) {
    const auto folder = SpeechFixtures::scratchFolder("transcribe-tool");
    const auto joined = folder / "joined.m4a";
    {
        std::ofstream out(joined, std::ios::binary);
        for (const auto& part : {adts(folder / "stereo.aac", 2), adts(folder / "mono.aac", 1)}) {
            std::ifstream in(part, std::ios::binary);
            out << in.rdbuf();
        }
    }
    const ToolRun decoded = transcribe(joined);
    EXPECT_EQ(decoded.exitCode, 0) << decoded.messages;

    const auto playlist = folder / "playlist.m4a";
    std::ofstream(playlist) << "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:1.0,\nstereo.aac\n"
                               "#EXT-X-ENDLIST\n";
    const ToolRun refused = transcribe(playlist);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.messages.find("orlune-transcribe: cannot read playlist.m4a: not a "
                                    "supported audio format (hls)"),
              std::string::npos)
        << refused.messages;
    std::filesystem::remove_all(folder);
}

// Six takes one after the other, whole and cut to its first 45 %: the whole one shows its
// progress as the engine goes, the cut one says that it ends early and how long it holds.
TEST(TranscribeTool, ALongFileShowsItsProgressAndACutOneSaysItEndsEarly) {
    ASSERT_TRUE(std::filesystem::exists(SpeechFixtures::kGoForward))
        << "pocketsphinx-testdata is not installed";
    const auto folder = SpeechFixtures::scratchFolder("transcribe-tool-long");
    const auto take = folder / "take.wav";
    ASSERT_EQ(SpeechFixtures::run({"sox", "-t", "raw", "-r", "16000", "-e", "signed", "-b", "16",
                                   "-c", "1", SpeechFixtures::kGoForward.string(), take.string()}),
              0);
    const auto whole = folder / "long.flac";
    ASSERT_EQ(SpeechFixtures::run({"sox", take.string(), whole.string(), "repeat", "5"}), 0);
    const auto cut = folder / "cut.flac";
    std::filesystem::copy_file(whole, cut);
    std::filesystem::resize_file(cut, std::filesystem::file_size(whole) * 45 / 100);

    const ToolRun complete = transcribe(whole);
    ASSERT_EQ(complete.exitCode, 0) << complete.messages;
    const std::size_t begun = complete.messages.find("Transcribing " + whole.string() + " (16.");
    ASSERT_NE(begun, std::string::npos) << complete.messages;
    const std::size_t first = complete.messages.find("Transcribed 5 of 17 s (", begun);
    const std::size_t last = complete.messages.find("Transcribed 15 of 17 s (", begun);
    EXPECT_NE(first, std::string::npos) << complete.messages;
    EXPECT_NE(last, std::string::npos) << complete.messages;
    EXPECT_LT(first, last);

    const ToolRun shortened = transcribe(cut);
    ASSERT_EQ(shortened.exitCode, 0) << shortened.messages;
    EXPECT_NE(shortened.messages.find(" s, the file ends early: its header says 16."),
              std::string::npos)
        << shortened.messages;
    EXPECT_EQ(shortened.messages.find("Transcribing " + cut.string() + " (16."), std::string::npos)
        << "the length it holds, not the length it states: " << shortened.messages;
    std::filesystem::remove_all(folder);
}

struct OnlineRun {
    int exitCode = -1;
    std::string transcript;
    std::string messages;
};

// Runs `orlune-transcribe --online FILE --profile PROFILE` as a user would; the key, if any,
// travels in this process's environment, never on a command line.
OnlineRun transcribeOnline(const std::filesystem::path& file, const std::filesystem::path& profile,
                           const std::filesystem::path& folder) {
    const auto messages = folder / "messages.txt";
    const std::string command = std::string("'") + ORLUNE_TRANSCRIBE_TOOL + "' --online '" +
                                file.string() + "' --profile '" + profile.string() + "' 2>'" +
                                messages.string() + "'";
    testsupport::ShellRun shell = testsupport::runShell(command);
    OnlineRun run;
    run.exitCode = shell.exitCode;
    run.transcript = std::move(shell.output);
    std::ifstream in(messages);
    std::stringstream text;
    text << in.rdbuf();
    run.messages = text.str();
    return run;
}

void writeProfile(const std::filesystem::path& profile, const std::string& json) {
    std::ofstream(profile) << json;
}

std::string fileText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The tool sends a recording to the service of its profile and prints what came back.
TEST(TranscribeTool, OnlineWithTheKeyFromTheEnvironment) {
    const auto folder = SpeechFixtures::scratchFolder("transcribe-tool-online");
    const auto recording = adts(folder / "take.aac", 1);
    const auto take = folder / "take.m4a";
    ASSERT_EQ(SpeechFixtures::run({"ffmpeg", "-v", "error", "-y", "-i", recording.string(), "-c",
                                   "copy", take.string()}),
              0);
    FakeTranscriptionService service({{200, R"({"text":" hello from the loopback\n"})", {}}});
    const auto profile = folder / "profile.json";
    writeProfile(profile,
                 R"({"provider":"openAICompatible","endpoint":")" + service.url("/v1") +
                     R"(","deployment":"whisper-1","timeoutSeconds":30,)"
                     R"("apiKeyEnvironment":"ORLUNE_TOOL_TEST_KEY","phrases":["Orlune"]})");
    std::optional<testsupport::ScopedEnvironment> key;
    key.emplace(std::vector<testsupport::ScopedEnvironment::Change>{
        {"ORLUNE_TOOL_TEST_KEY", "sk-tool-test"}});
    const OnlineRun run = transcribeOnline(take, profile, folder);
    EXPECT_EQ(run.exitCode, 0) << run.messages;
    EXPECT_EQ(run.transcript, "hello from the loopback\n");
    EXPECT_NE(run.messages.find("Part 1 of 1 transcribed"), std::string::npos) << run.messages;
    EXPECT_EQ(run.messages.find("sk-tool-test"), std::string::npos) << "the key is never shown";
    ASSERT_EQ(service.count(), 1U);
    const auto upload = service.uploads()[0];
    EXPECT_EQ(upload.authorization, "Bearer sk-tool-test");
    EXPECT_EQ(upload.parts.at("prompt").content, "Orlune");
    EXPECT_EQ(upload.parts.at("language").content, "en");
    EXPECT_TRUE(upload.parts.at("file").content == fileText(take)) << "the take, as it is";

    // Without the variable the tool says which one it wanted, and sends nothing.
    key.emplace(std::vector<testsupport::ScopedEnvironment::Change>{
        {"ORLUNE_TOOL_TEST_KEY", std::nullopt}});
    const OnlineRun missing = transcribeOnline(take, profile, folder);
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.messages.find("ORLUNE_TOOL_TEST_KEY"), std::string::npos) << missing.messages;
    EXPECT_EQ(service.count(), 1U);

    // A key written into the profile is refused, not used.
    writeProfile(profile, R"({"provider":"openAICompatible","endpoint":")" + service.url("/v1") +
                              R"(","apiKey":"sk-in-a-file"})");
    const OnlineRun refused = transcribeOnline(take, profile, folder);
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.messages.find("keys are not read from files"), std::string::npos)
        << refused.messages;
    EXPECT_EQ(service.count(), 1U);
    std::filesystem::remove_all(folder);
}

// Without an environment variable in the profile, the key is the one the application keeps in
// the Secret Service for the provider and endpoint.
TEST(TranscribeTool, OnlineWithTheKeyFromTheSecretService) {
    if (!testsupport::useTestKeyring()) {
        if (testsupport::keyringRequired()) {
            FAIL() << "ORLUNE_TEST_DBUS_ADDRESS is not set: the keyring service is not up";
        }
        GTEST_SKIP() << "no private keyring service";
    }
    const auto folder = SpeechFixtures::scratchFolder("transcribe-tool-keyring");
    const auto take = adts(folder / "take.aac", 1);
    const auto wav = folder / "take.wav";
    ASSERT_EQ(SpeechFixtures::run({"ffmpeg", "-v", "error", "-y", "-i", take.string(), "-ar",
                                   "16000", "-ac", "1", wav.string()}),
              0);
    FakeTranscriptionService service({{200, R"({"text":"from the keyring"})", {}}});
    const OnlineTranscriptionConfiguration configuration(
        OnlineTranscriptionProvider::openAICompatible, service.url("/v1"), std::nullopt,
        std::nullopt, 30);
    const auto account = configuration.credentialAccountName();
    ASSERT_TRUE(account);
    SecretServiceCredentialStore store;
    ASSERT_TRUE(store.writeVerified("sk-from-keyring", *account));
    const auto profile = folder / "profile.json";
    writeProfile(profile,
                 R"({"provider":"openAICompatible","endpoint":")" + service.url("/v1") + R"("})");
    const OnlineRun run = transcribeOnline(wav, profile, folder);
    store.write(std::nullopt, *account);
    EXPECT_EQ(run.exitCode, 0) << run.messages;
    EXPECT_EQ(run.transcript, "from the keyring\n");
    ASSERT_EQ(service.count(), 1U);
    EXPECT_EQ(service.uploads()[0].authorization, "Bearer sk-from-keyring");

    const OnlineRun none = transcribeOnline(wav, profile, folder);
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_NE(none.messages.find("Add an API key for this transcription endpoint."),
              std::string::npos)
        << none.messages;
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace orlune
