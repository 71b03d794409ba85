// A transform as it is exchanged in JSON (saved choices, the transform shortcuts): decoded
// strictly, refused only with JsonDecodingError; what decodes encodes back to itself and yields
// its prompt texts.

#include "Core/Json/JsonCoding.hpp"
#include "Core/Transforms/TextTransform.hpp"
#include "Core/Transforms/TransformPrompt.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orlune;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const auto transform = decodeJsonText<TextTransform>(text);
        const auto again = decodeJsonText<TextTransform>(detail::dumpJson(transform.toJson()));
        if (!(again == transform)) {
            std::abort();
        }
        (void)transform.isValid();
        (void)transform.title();
        (void)TransformPrompt::systemPrompt(transform, {"Orlune"});
        if (const auto style = transform.diagramStyle()) {
            (void)TransformPrompt::imagePrompt(*style, text);
        }
    } catch (const JsonDecodingError&) {
    }
    return 0;
}
