// orlune-transcribe with the Moonshine and streaming engines, run as a user runs it: in a
// private data and configuration folder, the Moonshine library chosen in the settings (or,
// without it, Moonshine on the build's speech runtime), the streaming engines on that runtime.

#include "Core/Engines/SpeechEngineKind.hpp"
#include "OrluneSpeech/Models/ModelFileDigest.hpp"
#include "OrluneSpeech/Moonshine/MoonshineModelFiles.hpp"
#include "OrluneSpeech/Moonshine/MoonshineModelManifest.hpp"
#include "tests/Support/Audio/SpeechFixtures.hpp"
#include "tests/Support/Process/RunShell.hpp"
#include "tests/Support/SherpaOnnx/TinySpeechModels.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <iterator>

namespace orlune {
namespace {

namespace fs = std::filesystem;
using testsupport::SpeechFixtures;

struct ToolRun {
    int exitCode = -1;
    std::string output;
    std::string messages;
};

std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class MoonshineToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        home_ = SpeechFixtures::scratchFolder("transcribe-moonshine");
        tone_ = home_ / "tone.wav";
        ASSERT_EQ(SpeechFixtures::run({"sox", "-n", "-r", "44100", "-c", "2", tone_.string(),
                                       "synth", "1", "sine", "300"}),
                  0);
    }
    void TearDown() override { fs::remove_all(home_); }

    // Points the settings at the project's fake library.
    void chooseFakeLibrary() {
        const fs::path folder = home_ / "config" / "dev.eriverizav.ori";
        fs::create_directories(folder);
        ::chmod((home_ / "config").c_str(), 0700);
        ::chmod(folder.c_str(), 0700);
        std::ofstream(folder / "settings.json")
            << "{\"orlune.settings.moonshineLibraryPath\": \""
            << fs::path(ORLUNE_FAKE_MOONSHINE).parent_path().string() << "\"}";
        ::chmod((folder / "settings.json").c_str(), 0600);
    }

    // The published model's eight files at their sizes (holes, no disk used) with their marker.
    void installModel() {
        const auto manifest = MoonshineModelManifest::standard();
        const fs::path folder = home_ / "data" / "dev.eriverizav.ori" / "DudezuVere" / "Models" /
                                "moonshine-medium-streaming-en" / "quantized_26_08_21";
        fs::create_directories(folder);
        MoonshineModelMarker marker;
        marker.revision = "main";
        for (const auto& file : manifest.files) {
            std::ofstream(folder / file.name).close();
            fs::resize_file(folder / file.name, static_cast<std::uintmax_t>(file.size));
            marker.digests[file.name] = ModelFileDigest::sha256(folder / file.name);
        }
        MoonshineModelFiles::writeMarker(folder, manifest, marker);
    }

    ToolRun transcribe(const std::string& engine, const std::string& script = "") {
        const fs::path errors = home_ / "stderr.txt";
        const std::string command =
            "env HOME='" + home_.string() + "' XDG_DATA_HOME='" + (home_ / "data").string() +
            "' XDG_CONFIG_HOME='" + (home_ / "config").string() +
            "' ORLUNE_FAKE_MOONSHINE_SCRIPT='" + script + "' '" + ORLUNE_TRANSCRIBE_TOOL + "' '" +
            tone_.string() + "' --engine " + engine + " 2>'" + errors.string() + "'";
        testsupport::ShellRun shell = testsupport::runShell(command);
        ToolRun run;
        run.exitCode = shell.exitCode;
        run.output = std::move(shell.output);
        run.messages = contents(errors);
        return run;
    }

    fs::path home_;
    fs::path tone_;
};

TEST_F(MoonshineToolTest, MoonshineTranscribesThroughTheLibraryTheSettingsChoose) {
    chooseFakeLibrary();
    installModel();
    const ToolRun run = transcribe("moonshine", "end 1 hello from the fake library");
    EXPECT_EQ(run.exitCode, 0) << run.messages;
    EXPECT_EQ(run.output, "hello from the fake library\n");
    EXPECT_NE(run.messages.find("with Moonshine v2 Medium"), std::string::npos) << run.messages;
}

// The tiny stand-in for the runtime's Moonshine export: any sound with a speech's energy
// spells its word.
TEST_F(MoonshineToolTest, WithoutItsLibraryMoonshineRunsOnTheSpeechRuntime) {
    testsupport::TinySpeechModels::installMoonshine(home_ / "data" / "dev.eriverizav.ori" /
                                                    "NeuralSpeech" / "Models" /
                                                    "moonshine-base-en-int8");
    const ToolRun run = transcribe("moonshine");
    EXPECT_EQ(run.exitCode, 0) << run.messages;
    EXPECT_EQ(run.output, std::string(testsupport::TinySpeechModels::kSpokenText) + "\n");
    EXPECT_NE(run.messages.find("with Moonshine v2 Medium"), std::string::npos) << run.messages;
}

TEST_F(MoonshineToolTest, AModelNotDownloadedIsNotFetchedUnlessAskedFor) {
    chooseFakeLibrary();
    const ToolRun run = transcribe("moonshine");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.messages.find("orlune-transcribe: Moonshine v2 Medium is not downloaded "
                                "(269.1 MB); run again with --download to fetch it.\n"),
              std::string::npos)
        << run.messages;
    EXPECT_FALSE(fs::exists(home_ / "data" / "dev.eriverizav.ori" / "DudezuVere"));
    // On the speech runtime it is that runtime's export, of its own size.
    fs::remove_all(home_ / "config");
    const ToolRun runtime = transcribe("moonshine");
    EXPECT_EQ(runtime.exitCode, 1);
    EXPECT_NE(runtime.messages.find("orlune-transcribe: Moonshine v2 Medium is not downloaded "
                                    "(290 MB); run again with --download to fetch it.\n"),
              std::string::npos)
        << runtime.messages;
    EXPECT_FALSE(fs::exists(home_ / "data" / "dev.eriverizav.ori" / "NeuralSpeech"));
}

TEST_F(MoonshineToolTest, TheStreamingEnginesRunOnTheSpeechRuntimeOrSayWhyTheyCannot) {
    // The build's runtime is found without a setting; neither model is there yet.
    const struct {
        const char* engine;
        const char* message;
    } cases[] = {
        {"nemotron", "orlune-transcribe: Speech recognition is unavailable: Nemotron Streaming "
                     "(NVIDIA) is not downloaded yet. Download it in Settings.\n"},
        {"parakeet", "orlune-transcribe: Speech recognition is unavailable: Parakeet Unified "
                     "(NVIDIA) is not downloaded yet. Download it in Settings.\n"},
    };
    for (const auto& c : cases) {
        const ToolRun run = transcribe(c.engine);
        EXPECT_EQ(run.exitCode, 1) << c.engine;
        EXPECT_NE(run.messages.find(c.message), std::string::npos) << run.messages;
    }
    EXPECT_FALSE(fs::exists(home_ / "data" / "dev.eriverizav.ori" / "NeuralSpeech"));
}

TEST_F(MoonshineToolTest, TheStreamingEnginesTranscribeWithTheModelInTheirFolders) {
    // The tiny stand-ins for the exports: any sound with a speech's energy spells their word.
    const fs::path models = home_ / "data" / "dev.eriverizav.ori" / "NeuralSpeech" / "Models";
    testsupport::TinySpeechModels::install(models / "nemotron-streaming" / "560ms");
    testsupport::TinySpeechModels::installParakeet(models / "parakeet-unified-en-0.6b");
    for (const char* engine : {"nemotron", "parakeet"}) {
        const ToolRun run = transcribe(engine);
        EXPECT_EQ(run.exitCode, 0) << run.messages;
        EXPECT_EQ(run.output, std::string(testsupport::TinySpeechModels::kSpokenText) + "\n");
        const SpeechEngineKind kind = *fromRaw<SpeechEngineKind>(engine);
        EXPECT_NE(run.messages.find("with " + std::string(displayName(kind))), std::string::npos)
            << run.messages;
    }
}

} // namespace
} // namespace orlune
