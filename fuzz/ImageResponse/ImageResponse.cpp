// An image service's answer (status and body) read into the one image it carries. Refusals are
// ImageAPIError; an image that is returned passed the header checks.

#include "Cleanup/Images/ImageAPIError.hpp"
#include "Cleanup/Images/ImageAPIResponse.hpp"
#include "Core/Base/RawEnum.hpp"
#include "fuzz/FuzzInput.hpp"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orlune;
    static const fuzz::QuietLogs quiet;
    fuzz::FuzzInput input(data, size);
    const auto& cases = EnumTable<ImageProvider>::cases;
    const auto provider = cases[input.byte() % cases.size()].first;
    // Mostly success, sometimes any status from 100 to 611.
    const std::uint8_t pick = input.byte();
    const int status = pick < 128 ? 200 : 100 + 2 * (pick - 128) + input.byte() % 2;
    const auto body = fuzz::bytesOf(input.rest());
    try {
        (void)ImageAPIResponse::decodeImage(body, status, provider, "sk-secret-key",
                                            "a diagram of the quarterly plan");
    } catch (const ImageAPIError&) {
    }
    return 0;
}
