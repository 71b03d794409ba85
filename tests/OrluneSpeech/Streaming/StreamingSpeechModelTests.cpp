// What differs between the two streaming models, and where their files are looked for.

#include "Core/Paths/AppPaths.hpp"
#include "OrluneSpeech/Streaming/StreamingSpeechModel.hpp"
#include "OrluneSpeech/Streaming/StreamingSpeechModelFiles.hpp"
#include "tests/Support/Files/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

namespace orlune {
namespace {

using M = StreamingSpeechModel;

TEST(StreamingSpeechModel, ConstantsOfTheTwoModels) {
    EXPECT_EQ(fromRaw<M>("nemotron"), M::nemotron);
    EXPECT_EQ(fromRaw<M>("parakeet"), M::parakeet);
    EXPECT_EQ(fromRaw<M>("Nemotron"), std::nullopt);
    EXPECT_EQ(variantID(M::nemotron), "nemotron-560ms");
    EXPECT_EQ(variantID(M::parakeet), "parakeet-unified-320ms");
    EXPECT_EQ(displayName(M::parakeet), "Parakeet Unified (NVIDIA)");
    EXPECT_EQ(transcriptionEngine(M::nemotron), TranscriptionEngine::nemotron);
    EXPECT_EQ(downloadSizeBytes(M::parakeet), 850'000'000);
    EXPECT_EQ(downloadSizeText(M::nemotron), "800 MB");
    EXPECT_EQ(streamingSpeechModel(SpeechEngineKind::parakeet), M::parakeet);
    EXPECT_EQ(streamingSpeechModel(SpeechEngineKind::moonshine), std::nullopt);
    // Both are the speech runtime's exports, in the same four files.
    for (const M model : {M::nemotron, M::parakeet}) {
        EXPECT_EQ(requiredFiles(model),
                  (std::vector<std::string>{"encoder.int8.onnx", "decoder.int8.onnx",
                                            "joiner.int8.onnx", "tokens.txt"}));
    }
}

TEST(StreamingSpeechModel, MemoryFloorsAndReasons) {
    constexpr std::uint64_t kGiB = 1ULL << 30;
    EXPECT_TRUE(fits(M::nemotron, 8 * kGiB));
    EXPECT_EQ(unsupportedReason(M::nemotron, 8 * kGiB),
              "needs a streaming speech runtime and a supported OS");
    EXPECT_FALSE(fits(M::nemotron, 8 * kGiB - 1));
    EXPECT_EQ(unsupportedReason(M::nemotron, 8 * kGiB - 1), "needs at least 8 GB memory");
    EXPECT_TRUE(fits(M::parakeet, 6 * kGiB));
    EXPECT_FALSE(fits(M::nemotron, 6 * kGiB));
    EXPECT_EQ(unsupportedReason(M::parakeet, 4 * kGiB - 1), "needs at least 4 GB memory");
}

TEST(StreamingSpeechModel, EnglishIsTheFirstTwoLettersInAnyCase) {
    for (const char* yes : {"en", "en-US", "EN_gb", "eN"}) {
        EXPECT_TRUE(streamingModelSupportsLocale(yes)) << yes;
    }
    for (const char* no : {"de-DE", "", "e", "fr_en"}) {
        EXPECT_FALSE(streamingModelSupportsLocale(no)) << no;
    }
}

TEST(StreamingSpeechModelFiles, FoldersLieInTheDataFolderAndNeverInTheTemporaryOne) {
    testsupport::TempDirectory data("model-files");
    StreamingSpeechModelFiles files([path = data.path()] { return path; });
    EXPECT_EQ(files.modelDirectory(M::nemotron),
              data.path() / "NeuralSpeech" / "Models" / "nemotron-streaming" / "560ms");
    EXPECT_EQ(files.modelDirectory(M::parakeet),
              data.path() / "NeuralSpeech" / "Models" / "parakeet-unified-en-0.6b");

    // Without a data folder there is no model folder, rather than one in shared /tmp.
    StreamingSpeechModelFiles homeless(
        []() -> std::filesystem::path { throw std::runtime_error("no home folder"); });
    EXPECT_EQ(homeless.modelDirectory(M::nemotron), std::nullopt);
    EXPECT_FALSE(homeless.isDownloaded(M::nemotron));

    // The process's instance is built on the data folder.
    const auto shared = StreamingSpeechModelFiles::shared().modelDirectory(M::parakeet);
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->string().rfind(AppPaths::applicationSupport().string(), 0), 0U);
}

TEST(StreamingSpeechModelFiles, TheDownloadedAnswerIsKeptUntilInvalidated) {
    testsupport::TempDirectory data("model-cache");
    StreamingSpeechModelFiles files([path = data.path()] { return path; });
    const auto parakeet = *files.modelDirectory(M::parakeet);
    for (const std::string& name : requiredFiles(M::parakeet)) {
        if (name != "tokens.txt") {
            std::filesystem::create_directories(parakeet / name);
        }
    }
    EXPECT_FALSE(files.isDownloaded(M::parakeet));
    std::ofstream(parakeet / "tokens.txt") << "{}";
    EXPECT_FALSE(files.isDownloaded(M::parakeet));
    files.invalidateDownloadCache(M::parakeet);
    EXPECT_TRUE(files.isDownloaded(M::parakeet));

    // A folder in a file's place counts as present: the content is not examined.
    const auto nemotron = *files.modelDirectory(M::nemotron);
    for (const std::string& name : requiredFiles(M::nemotron)) {
        std::filesystem::create_directories(nemotron / name);
    }
    EXPECT_TRUE(files.isDownloaded(M::nemotron));
}

} // namespace
} // namespace orlune
