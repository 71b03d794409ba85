#include "Models/Runtime/Llama/LlamaRuntimeError.hpp"

#include "Core/Text/NumberFormat.hpp"

namespace orlune {

LlamaRuntimeError LlamaRuntimeError::modelFileMissing() {
    return LlamaRuntimeError("The model folder holds no GGUF model file: it is missing.");
}

LlamaRuntimeError LlamaRuntimeError::modelFileIncomplete(const std::string& name) {
    return LlamaRuntimeError("The model file " + name + " is incomplete.");
}

LlamaRuntimeError LlamaRuntimeError::modelFileInvalid(const std::string& name,
                                                      const std::string& why) {
    return LlamaRuntimeError("The model file " + name + " is invalid: " + why + ".");
}

LlamaRuntimeError LlamaRuntimeError::loadFailed(const std::string& name,
                                                const std::string& detail) {
    return LlamaRuntimeError("The on-device model failed to load from " + name +
                             (detail.empty() ? "" : ": " + detail) + ".");
}

LlamaRuntimeError LlamaRuntimeError::chatTemplateUnsupported() {
    return LlamaRuntimeError("The on-device model's chat template is not supported.");
}

LlamaRuntimeError LlamaRuntimeError::sessionFailed() {
    return LlamaRuntimeError("The on-device model could not start a chat session.");
}

LlamaRuntimeError LlamaRuntimeError::promptTooLong() {
    return LlamaRuntimeError("The text is too long for the on-device model.");
}

LlamaRuntimeError LlamaRuntimeError::decodeFailed(std::int32_t code) {
    return LlamaRuntimeError("The on-device model stopped with an error (" +
                             text::formatInteger(code) + ").");
}

} // namespace orlune
