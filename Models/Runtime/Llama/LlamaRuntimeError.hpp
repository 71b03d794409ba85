#pragma once

#include "Core/Errors/LocalizedError.hpp"

#include <cstdint>
#include <exception>
#include <optional>
#include <string>

namespace orlune {

// Why the llama.cpp runtime could not load a model or generate. The texts of a missing, damaged
// or unloadable model file say so (see RewriteModelDiagnostics), so the manager repairs the
// folder by downloading it again. A plain value.
class LlamaRuntimeError : public std::exception, public LocalizedError {
public:
    // "The model folder holds no GGUF model file: it is missing."
    static LlamaRuntimeError modelFileMissing();
    // "The model file <name> is incomplete." (empty, or shorter than a GGUF header)
    static LlamaRuntimeError modelFileIncomplete(const std::string& name);
    // "The model file <name> is invalid: <why>." (not GGUF, or a version this runtime can't read)
    static LlamaRuntimeError modelFileInvalid(const std::string& name, const std::string& why);
    // "The on-device model failed to load from <name>[: <library's words>]."
    static LlamaRuntimeError loadFailed(const std::string& name, const std::string& detail);
    // "The on-device model's chat template is not supported."
    static LlamaRuntimeError chatTemplateUnsupported();
    // "The on-device model could not start a chat session."
    static LlamaRuntimeError sessionFailed();
    // "The text is too long for the on-device model."
    static LlamaRuntimeError promptTooLong();
    // "The on-device model stopped with an error (<code>)."
    static LlamaRuntimeError decodeFailed(std::int32_t code);

    std::optional<std::string> errorDescription() const override { return text_; }
    const char* what() const noexcept override { return text_.c_str(); }

private:
    explicit LlamaRuntimeError(std::string text)
        : text_(std::move(text)) {}
    std::string text_;
};

} // namespace orlune
