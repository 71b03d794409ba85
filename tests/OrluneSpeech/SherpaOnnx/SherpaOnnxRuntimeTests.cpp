// The speech runtime bound with dlopen: the build's copy opens with every call the program
// makes, and each way of not having it gives a reason instead of a crash.

#include "OrluneSpeech/SherpaOnnx/SherpaOnnxRuntime.hpp"
#include "tests/Support/Files/TempDirectory.hpp"
#include "tests/Support/SherpaOnnx/TinySpeechModels.hpp"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <fstream>

namespace orlune {
namespace {

namespace fs = std::filesystem;
using testsupport::TinySpeechModels;

const fs::path kFakes = ORLUNE_FAKE_SPEECH_RUNTIMES;

TEST(SherpaOnnxRuntime, TheBuildsRuntimeHasEveryCallTheProgramMakesAndIsThePinnedVersion) {
    const SherpaOnnxRuntime::Opened opened = TinySpeechModels::openRuntime();
    ASSERT_TRUE(opened.runtime) << opened.unavailableReason;
    EXPECT_EQ(opened.unavailableReason, "");
    EXPECT_EQ(opened.runtime->location(),
              (TinySpeechModels::runtimeFolder() / SherpaOnnxRuntime::kFileName).string());
    EXPECT_EQ(opened.runtime->calls().getVersionStr(), SherpaOnnxRuntime::kVersion);

    // Looked up again here, name by name, in a handle of the test's own.
    ASSERT_EQ(SherpaOnnxRuntime::symbolNames().size(), 19U);
    void* handle = ::dlopen(opened.runtime->location().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr);
    for (const std::string_view name : SherpaOnnxRuntime::symbolNames()) {
        EXPECT_NE(::dlsym(handle, std::string(name).c_str()), nullptr) << name;
    }
    // The runtime stays loaded for the process; this handle only drops its own reference.
    ::dlclose(handle);
}

TEST(SherpaOnnxRuntime, ItIsLookedForInTheConfiguredPathThenInEachFolder) {
    const fs::path real = TinySpeechModels::runtimeFolder();
    struct Case {
        const char* name;
        std::optional<fs::path> configured;
        std::vector<fs::path> folders;
        std::string expected; // the location opened, or the start of the reason
    };
    const testsupport::TempDirectory empty("speech-runtime-none");
    const std::string realFile = (real / SherpaOnnxRuntime::kFileName).string();
    const Case cases[] = {
        {"configured folder", real, {kFakes / "lacking"}, realFile},
        {"configured file", real / SherpaOnnxRuntime::kFileName, {}, realFile},
        {"the first folder holding it", std::nullopt, {empty.path(), real}, realFile},
        {"a relative configured path is passed over", fs::path("speech-runtime"), {real}, realFile},
        {"a configured path with nothing passes to the folders", empty.path(), {real}, realFile},
        {"nothing anywhere",
         empty.path() / "missing",
         {empty.path()},
         "The on-device speech runtime (libsherpa-onnx-c-api.so, sherpa-onnx 1.13.4) is not "
         "installed on this system."},
        {"no folders at all",
         std::nullopt,
         {},
         "The on-device speech runtime (libsherpa-onnx-c-api.so, sherpa-onnx 1.13.4) is not "
         "installed on this system."},
    };
    for (const Case& c : cases) {
        const SherpaOnnxRuntime::Opened opened = SherpaOnnxRuntime::open(c.configured, c.folders);
        const std::string got =
            opened.runtime ? opened.runtime->location() : opened.unavailableReason;
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST(SherpaOnnxRuntime, ALibraryThatIsNotTheRuntimeIsRefusedWithWhatIsWrong) {
    const testsupport::TempDirectory folder("speech-runtime-bad");
    const fs::path text = folder.path() / SherpaOnnxRuntime::kFileName;
    std::ofstream(text) << "not a shared object\n";
    struct Case {
        const char* name;
        fs::path at;
        std::string reasonStart;
    };
    const Case cases[] = {
        {"lacks a call", kFakes / "lacking",
         "The on-device speech runtime " +
             (kFakes / "lacking" / SherpaOnnxRuntime::kFileName).string() +
             " lacks SherpaOnnxCreateOnlineRecognizer."},
        {"another version", kFakes / "other-version",
         "The on-device speech runtime " +
             (kFakes / "other-version" / SherpaOnnxRuntime::kFileName).string() +
             " is version 1.12.0; this program needs 1.13.4."},
        {"not a library", folder.path(),
         "The on-device speech runtime could not be loaded from " + text.string() + ": "},
    };
    for (const Case& c : cases) {
        const SherpaOnnxRuntime::Opened opened = SherpaOnnxRuntime::open(c.at, {});
        EXPECT_FALSE(opened.runtime) << c.name;
        EXPECT_EQ(opened.unavailableReason.substr(0, c.reasonStart.size()), c.reasonStart)
            << c.name << ": " << opened.unavailableReason;
    }
}

} // namespace
} // namespace orlune
