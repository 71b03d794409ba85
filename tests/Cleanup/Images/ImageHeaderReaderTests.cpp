/*
 * Checks what ImageHeaderReader::read reports from image bytes alone: whether the file is
 * complete, how many images it holds and its pixel size. A table of fixtures, some cut short or
 * joined, covers the expected summaries, and two further tests try each possible truncation and
 * single corrupted bytes. Input that is not recognised as PNG or JPEG gives no summary, which
 * differs from an incomplete one.
 */
#include "Cleanup/Images/ImageHeaderReader.hpp"
#include "tests/Cleanup/Images/ImageFixtures.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace orlune {
namespace {

using Summary = ImageHeaderReader::Summary;
using Size = ImageHeaderReader::PixelSize;
using namespace testsupport;

// The count dropped must not exceed the size, or the unsigned subtraction wraps to a huge length.
ImageBytes cut(ImageBytes bytes, std::size_t dropped) {
    bytes.resize(bytes.size() - dropped);
    return bytes;
}

struct ReadCase {
    const char* label;
    ImageBytes bytes;
    std::optional<Summary> expected;
};

// Lets GoogleTest print a case by its label.
std::ostream& operator<<(std::ostream& os, const ReadCase& c) {
    return os << c.label;
}

class ReadHeaders : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadHeaders, ReportsCompletenessCountAndSize) {
    EXPECT_EQ(ImageHeaderReader::read(GetParam().bytes), GetParam().expected);
}

Summary complete(std::uint32_t w, std::uint32_t h, std::size_t count = 1) {
    return Summary{true, count, Size{w, h}};
}
// The count is 0 for a file that is not complete, even when its size could already be read.
Summary incomplete(std::optional<Size> size) {
    return Summary{false, 0, size};
}

// The jpeg() fixture is 53 bytes, so cutting 20 leaves 33 and ends right after the frame header,
// where the size is known. Two joined JPEGs count as two with the first one's size, while trailing
// bytes that start no image are ignored. Labels become test names, so they must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, ReadHeaders,
    ::testing::Values(
        ReadCase{"png", png(640, 480), complete(640, 480)},
        ReadCase{"pngLastByteMissing", cut(png(640, 480), 1), incomplete(Size{640, 480})},
        ReadCase{"pngWithoutEnd", png(640, 480, 12, 1, false), incomplete(Size{640, 480})},
        ReadCase{"pngCutInsideImageData", cut(png(640, 480, 400, 1, false), 100),
                 incomplete(Size{640, 480})},
        ReadCase{"pngSignatureOnly", cut(png(1, 1), png(1, 1).size() - 8),
                 incomplete(std::nullopt)},
        ReadCase{"animatedPng", png(32, 32, 12, 3), complete(32, 32, 3)},
        ReadCase{"pngZeroSize", png(0, 10), complete(0, 10)},
        ReadCase{"jpeg", jpeg(1024, 768), complete(1024, 768)},
        ReadCase{"jpegWithoutEnd", jpeg(1024, 768, true, false), incomplete(Size{1024, 768})},
        ReadCase{"jpegCutInHeader", cut(jpeg(1024, 768), 20), incomplete(Size{1024, 768})},
        ReadCase{"jpegWithoutFrame", jpeg(1024, 768, false), incomplete(std::nullopt)},
        ReadCase{"twoJpegsBackToBack", joined(jpeg(10, 20), jpeg(30, 40)), complete(10, 20, 2)},
        ReadCase{"jpegWithTrailingBytes", joined(jpeg(10, 20), {0, 0, 0x41}), complete(10, 20)},
        ReadCase{"gif", ImageBytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}, std::nullopt},
        ReadCase{"empty", ImageBytes{}, std::nullopt}),
    [](const ::testing::TestParamInfo<ReadCase>& p) { return p.param.label; });

TEST(ImageHeaderReader, EveryTruncationOfAnImageIsIncomplete) {
    for (const ImageBytes& image : {png(3, 2), jpeg(3, 2)}) {
        // The full length is left out, as that image is complete. Very short prefixes may give no
        // summary at all, so both outcomes are accepted.
        for (std::size_t length = 0; length < image.size(); ++length) {
            const ImageBytes prefix(image.begin(), image.begin() + static_cast<long>(length));
            const auto summary = ImageHeaderReader::read(prefix);
            EXPECT_TRUE(!summary || !summary->complete) << length;
        }
    }
}

TEST(ImageHeaderReader, CorruptStructuresAreNotComplete) {
    ImageBytes badType = png(3, 2);
    // The signature and IHDR take 8 + 25 = 33 bytes, and the next chunk's type follows its four
    // length bytes.
    badType[33 + 4] = '%'; // the IDAT chunk's type
    EXPECT_FALSE(ImageHeaderReader::read(badType)->complete);
    ImageBytes notHeaderFirst = png(3, 2);
    // Offset 12 is the first letter of "IHDR", after the signature and the length.
    notHeaderFirst[12] = 'X';
    EXPECT_EQ(ImageHeaderReader::read(notHeaderFirst), incomplete(std::nullopt));
    ImageBytes strayByte = jpeg(3, 2);
    strayByte[2] = 0x00; // where the first marker should be
    EXPECT_EQ(ImageHeaderReader::read(strayByte), std::nullopt);
}

} // namespace
} // namespace orlune
