// What is checked of a model before the runtime sees it: the ONNX file's own description read
// without loading it, and each layout's files (the streaming and the offline transducer, the
// Moonshine configuration) against what the runtime asks of them. The runtime would end the
// process on most of these files; here each is a refusal naming the file.

#include "Core/Errors/OrluneError.hpp"
#include "OrluneSpeech/SherpaOnnx/OnnxModelSummary.hpp"
#include "OrluneSpeech/SherpaOnnx/SherpaOnnxMoonshineCheck.hpp"
#include "OrluneSpeech/SherpaOnnx/SherpaOnnxMoonshineModelSource.hpp"
#include "OrluneSpeech/SherpaOnnx/SherpaOnnxTransducerCheck.hpp"
#include "tests/Support/Files/TempDirectory.hpp"
#include "tests/Support/SherpaOnnx/TinySpeechModels.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <random>

namespace orlune {
namespace {

namespace fs = std::filesystem;
using testsupport::TinySpeechModels;

std::string bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

TEST(OnnxModelSummary, ReadsTheGraphsInputsOutputsAndMetadataWithoutTheWeights) {
    const OnnxModelSummary encoder =
        OnnxModelSummary::read(TinySpeechModels::transducer() / "encoder.int8.onnx");
    std::vector<std::string> inputs;
    for (const auto& value : encoder.inputs) {
        inputs.push_back(value.name);
    }
    EXPECT_EQ(inputs, (std::vector<std::string>{"audio_signal", "length", "cache_last_channel",
                                                "cache_last_time", "cache_last_channel_len"}));
    EXPECT_EQ(encoder.outputs.size(), 5U);
    // Named dimensions have no size; the feature dimension is fixed.
    ASSERT_TRUE(encoder.inputs[0].shape);
    EXPECT_EQ(*encoder.inputs[0].shape,
              (std::vector<OnnxModelSummary::Dimension>{std::nullopt, 80, std::nullopt}));
    EXPECT_EQ(encoder.integer("window_size"), 8);
    EXPECT_EQ(encoder.integer("normalize_type"), std::nullopt);
    EXPECT_EQ(encoder.metadata.at("normalize_type"), "NA");
    EXPECT_EQ(encoder.integer("no such key"), std::nullopt);
    // Element types as stated: the features are floats, the length 64-bit integers.
    EXPECT_EQ(encoder.inputs[0].elementType, OnnxModelSummary::kFloat);
    EXPECT_EQ(encoder.inputs[1].elementType, OnnxModelSummary::kInt64);
}

TEST(OnnxModelSummary, AFileThatIsNotAWholeModelIsMalformed) {
    const testsupport::TempDirectory folder("onnx-summary");
    const std::string model = bytesOf(TinySpeechModels::transducer() / "encoder.int8.onnx");
    std::mt19937 random(7);
    std::string noise(4096, '\0');
    for (char& c : noise) {
        c = static_cast<char>(random());
    }
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty", ""},
        {"noise", noise},
        {"text", "this is not a model\n"},
        {"cut after the header", model.substr(0, 16)},
        {"cut in the middle", model.substr(0, model.size() / 2)},
        {"cut one byte short", model.substr(0, model.size() - 1)},
        {"a field longer than the file", std::string("\x3a\xff\xff\xff\x0f", 5) + "ab"},
        {"no graph", std::string("\x08\x07", 2)},
    };
    for (const Case& c : cases) {
        const fs::path file = folder.path() / "model.onnx";
        write(file, c.bytes);
        EXPECT_THROW(OnnxModelSummary::read(file), OnnxModelSummary::Malformed) << c.name;
    }
    fs::create_symlink(TinySpeechModels::transducer() / "encoder.int8.onnx",
                       folder.path() / "link.onnx");
    EXPECT_THROW(OnnxModelSummary::read(folder.path() / "link.onnx"), fs::filesystem_error);
}

class TransducerCheckTest : public ::testing::Test {
protected:
    void SetUp() override { TinySpeechModels::install(folder_); }

    // The refusal's text, or "" when the folder passes.
    std::string check() const {
        try {
            SherpaOnnxTransducerCheck::verify(StreamingSpeechModel::nemotron, exported_, folder_);
            return "";
        } catch (const OrluneError& error) {
            return error.errorDescription();
        }
    }

    static std::string refusal(const std::string& name) {
        return "Speech recognition is unavailable: Nemotron Streaming (NVIDIA) model files are "
               "missing or damaged: " +
               name + ".";
    }

    testsupport::TempDirectory data_{"transducer-check"};
    fs::path folder_ = data_.path() / "model";
    SherpaOnnxModelExport exported_ = TinySpeechModels::exportAt("https://localhost");
};

TEST_F(TransducerCheckTest, TheTinyTransducerFitsTheRuntime) {
    EXPECT_EQ(check(), "");
}

TEST_F(TransducerCheckTest, EachFileThatDoesNotFitIsNamed) {
    const std::string encoder = bytesOf(folder_ / "encoder.int8.onnx");
    const std::string tokens = bytesOf(folder_ / "tokens.txt");
    const std::string wrong = bytesOf(TinySpeechModels::wrongKind());
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> damage;
        std::string refused;
    };
    const Case cases[] = {
        {"an offline CTC model as the encoder",
         [&](const fs::path& f) { write(f / "encoder.int8.onnx", wrong); }, "encoder.int8.onnx"},
        {"the decoder as the encoder",
         [&](const fs::path& f) {
             fs::copy_file(f / "decoder.int8.onnx", f / "encoder.int8.onnx",
                           fs::copy_options::overwrite_existing);
         },
         "encoder.int8.onnx"},
        {"an encoder cut short",
         [&](const fs::path& f) { write(f / "encoder.int8.onnx", encoder.substr(0, 900)); },
         "encoder.int8.onnx"},
        {"the joiner as the decoder",
         [&](const fs::path& f) {
             fs::copy_file(f / "joiner.int8.onnx", f / "decoder.int8.onnx",
                           fs::copy_options::overwrite_existing);
         },
         "decoder.int8.onnx"},
        {"an offline model as the joiner",
         [&](const fs::path& f) { write(f / "joiner.int8.onnx", wrong); }, "joiner.int8.onnx"},
        {"no token table", [&](const fs::path& f) { fs::remove(f / "tokens.txt"); }, "tokens.txt"},
        {"a token short",
         [&](const fs::path& f) {
             write(f / "tokens.txt", tokens.substr(0, tokens.rfind("<unk>")));
         },
         "tokens.txt"},
        {"no blank token",
         [&](const fs::path& f) {
             std::string t = tokens;
             t.replace(t.find("<blk>"), 5, "<eos>");
             write(f / "tokens.txt", t);
         },
         "tokens.txt"},
        {"a repeated token id",
         [&](const fs::path& f) { write(f / "tokens.txt", tokens + "again 2\n"); }, "tokens.txt"},
        {"a token line without an id",
         [&](const fs::path& f) { write(f / "tokens.txt", "nothing\n" + tokens); }, "tokens.txt"},
    };
    for (const Case& c : cases) {
        fs::remove_all(folder_);
        TinySpeechModels::install(folder_);
        c.damage(folder_);
        EXPECT_EQ(check(), refusal(c.refused)) << c.name;
    }
}

// Parakeet's layout: the offline recognizer's NeMo transducer.
class OfflineTransducerCheckTest : public ::testing::Test {
protected:
    void SetUp() override { TinySpeechModels::installParakeet(folder_); }

    std::string check() const {
        try {
            SherpaOnnxTransducerCheck::verify(StreamingSpeechModel::parakeet, exported_, folder_);
            return "";
        } catch (const OrluneError& error) {
            return error.errorDescription();
        }
    }

    testsupport::TempDirectory data_{"offline-transducer-check"};
    fs::path folder_ = data_.path() / "model";
    SherpaOnnxModelExport exported_ =
        TinySpeechModels::exportOf(StreamingSpeechModel::parakeet, "https://localhost");
};

TEST_F(OfflineTransducerCheckTest, TheTinyOfflineTransducerFitsAndEachFileThatDoesNotIsNamed) {
    EXPECT_EQ(check(), "");
    const fs::path streaming = TinySpeechModels::transducer();
    const std::string tokens = bytesOf(folder_ / "tokens.txt");
    const std::string encoder = bytesOf(folder_ / "encoder.int8.onnx");
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> damage;
        std::string refused;
    };
    const Case cases[] = {
        {"the streaming encoder",
         [&](const fs::path& f) {
             fs::copy_file(streaming / "encoder.int8.onnx", f / "encoder.int8.onnx",
                           fs::copy_options::overwrite_existing);
         },
         "encoder.int8.onnx"},
        {"no vocabulary in the metadata",
         [&](const fs::path& f) {
             std::string bytes = encoder;
             bytes.replace(bytes.find("vocab_size"), 10, "vocab_sizf");
             write(f / "encoder.int8.onnx", bytes);
         },
         "encoder.int8.onnx"},
        // Named a TDT model by its url, its joiner has no durations after the tokens.
        {"a TDT url over a plain joiner",
         [&](const fs::path& f) {
             std::string bytes = encoder;
             bytes.replace(bytes.find("tiny-offline"), 4, "tdt-");
             write(f / "encoder.int8.onnx", bytes);
         },
         "joiner.int8.onnx"},
        {"the decoder as the joiner",
         [&](const fs::path& f) {
             fs::copy_file(f / "decoder.int8.onnx", f / "joiner.int8.onnx",
                           fs::copy_options::overwrite_existing);
         },
         "joiner.int8.onnx"},
        {"a token more than the joiner's",
         [&](const fs::path& f) {
             std::string t = tokens;
             t.replace(t.find("<blk> 4"), 7, "extra 4\n<blk> 5");
             write(f / "tokens.txt", t);
         },
         "tokens.txt"},
    };
    for (const Case& c : cases) {
        fs::remove_all(folder_);
        TinySpeechModels::installParakeet(folder_);
        c.damage(folder_);
        EXPECT_EQ(check(), "Speech recognition is unavailable: Parakeet Unified (NVIDIA) model "
                           "files are missing or damaged: " +
                               c.refused + ".")
            << c.name;
    }
}

// Moonshine's layout, with Moonshine's own refusals.
class MoonshineCheckTest : public ::testing::Test {
protected:
    void SetUp() override { TinySpeechModels::installMoonshine(folder_); }

    std::string check() const {
        try {
            SherpaOnnxMoonshineCheck::verify(exported_, folder_,
                                             SherpaOnnxMoonshineModelSource::refusal(exported_));
            return "";
        } catch (const OrluneError& error) {
            return error.payload();
        }
    }

    testsupport::TempDirectory data_{"moonshine-check"};
    fs::path folder_ = data_.path() / "model";
    SherpaOnnxModelExport exported_ = TinySpeechModels::moonshineAt("https://localhost");
};

TEST_F(MoonshineCheckTest, TheTinyMoonshineFitsAndEachFileThatDoesNotIsNamed) {
    EXPECT_EQ(check(), "");
    const std::string tokens = bytesOf(folder_ / "tokens.txt");
    const auto copy = [](const fs::path& from, const fs::path& to) {
        fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    };
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> damage;
        std::string refused;
    };
    const Case cases[] = {
        {"a transducer's encoder as the preprocessor",
         [&](const fs::path& f) {
             copy(TinySpeechModels::offlineTransducer() / "encoder.int8.onnx",
                  f / "preprocess.onnx");
         },
         "preprocess.onnx"},
        {"the preprocessor as the encoder",
         [&](const fs::path& f) { copy(f / "preprocess.onnx", f / "encode.int8.onnx"); },
         "encode.int8.onnx"},
        {"the cached decoder as the uncached one",
         [&](const fs::path& f) {
             copy(f / "cached_decode.int8.onnx", f / "uncached_decode.int8.onnx");
         },
         "uncached_decode.int8.onnx"},
        // Its states would not be the uncached decoder's.
        {"the uncached decoder as the cached one",
         [&](const fs::path& f) {
             copy(f / "uncached_decode.int8.onnx", f / "cached_decode.int8.onnx");
         },
         "cached_decode.int8.onnx"},
        {"not a model", [&](const fs::path& f) { write(f / "encode.int8.onnx", "no model"); },
         "encode.int8.onnx"},
        {"a token line with two ids",
         [&](const fs::path& f) { write(f / "tokens.txt", tokens + "two\t6 7\n"); }, "tokens.txt"},
        {"no token table", [&](const fs::path& f) { fs::remove(f / "tokens.txt"); }, "tokens.txt"},
    };
    for (const Case& c : cases) {
        fs::remove_all(folder_);
        TinySpeechModels::installMoonshine(folder_);
        c.damage(folder_);
        EXPECT_EQ(check(),
                  "Damaged model file: " + c.refused + ". Download Moonshine again in Settings.")
            << c.name;
    }
}

} // namespace
} // namespace orlune
