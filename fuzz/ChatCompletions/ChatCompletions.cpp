// A chat-completions answer body as a polishing service sends it, read by each answer format
// (OpenAI-compatible, Anthropic, the plain Azure path, the structured rewrite of every
// provider). A refusal is the client's own error; anything else escaping is a fault.

#include "Cleanup/ChatCompletions/AnthropicResponse.hpp"
#include "Cleanup/ChatCompletions/AzureChatCompletionResponse.hpp"
#include "Cleanup/ChatCompletions/AzureOpenAIGeneratorError.hpp"
#include "Cleanup/ChatCompletions/CleanedPayload.hpp"
#include "Cleanup/ChatCompletions/OpenAIResponse.hpp"
#include "Cleanup/ChatCompletions/PolishingAPIError.hpp"
#include "Core/Base/RawEnum.hpp"
#include "fuzz/FuzzInput.hpp"

#include <cstddef>
#include <cstdint>

namespace {

template <class Error, class Read>
void refusedWith(Read read) {
    try {
        (void)read();
    } catch (const Error&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orlune;
    static const fuzz::QuietLogs quiet;
    fuzz::FuzzInput input(data, size);
    const auto& cases = EnumTable<PolishingProvider>::cases;
    const auto provider = cases[input.byte() % cases.size()].first;
    const auto body = fuzz::bytesOf(input.rest());
    const std::string_view raw = "the raw transcript";

    refusedWith<PolishingAPIError>([&] { return openAIResponseText(body); });
    refusedWith<PolishingAPIError>([&] { return anthropicResponseText(body); });
    refusedWith<PolishingAPIError>([&] { return cleanedResponseText(body, provider, raw); });
    refusedWith<AzureOpenAIGeneratorError>([&] { return azureResponseText(body, raw); });
    return 0;
}
