#include "tests/Support/Audio/SpeechFixtures.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace orlune {
namespace {

using testing::SpeechFixtures;

struct ToolRun {
    // -1 when the tool did not exit by itself (a signal ended it).
    int exitCode = -1;
    std::string messages;
};

// Runs the tool on `file` and keeps what it says on standard error.
ToolRun transcribe(const std::filesystem::path& file) {
    const std::string command =
        std::string("'") + ORLUNE_TRANSCRIBE_TOOL + "' '" + file.string() + "' 2>&1 >/dev/null";
    ToolRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    std::array<char, 4096> buffer{};
    std::size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        run.messages.append(buffer.data(), n);
    }
    const int status = ::pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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

} // namespace
} // namespace orlune
