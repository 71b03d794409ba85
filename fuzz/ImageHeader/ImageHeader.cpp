// Image bytes as an image service returns them, vetted by their PNG or JPEG structure without
// decoding: the reader never throws and stays within the bytes; validation refuses only with
// ImageAPIError, and passes only complete images of a permitted size.

#include "Cleanup/Images/ImageAPIError.hpp"
#include "Cleanup/Images/ImageAPIResponse.hpp"
#include "Cleanup/Images/ImageHeaderReader.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orlune;
    const std::span<const std::uint8_t> bytes(data, size);
    const auto summary = ImageHeaderReader::read(bytes);
    try {
        ImageAPIResponse::validateImage(bytes);
        if (!summary || !summary->complete || !summary->pixelSize) {
            std::abort();
        }
        const auto [width, height] = *summary->pixelSize;
        if (width == 0 || height == 0 || width > ImageAPIResponse::maximumSide ||
            height > ImageAPIResponse::maximumSide ||
            std::uint64_t{width} * height > ImageAPIResponse::maximumPixels) {
            std::abort();
        }
    } catch (const ImageAPIError&) {
    }
    return 0;
}
