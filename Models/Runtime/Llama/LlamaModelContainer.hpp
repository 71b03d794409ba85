#pragma once

#include "Models/Runtime/Llama/LlamaLibrary.hpp"
#include "Models/Runtime/LocalModelContainer.hpp"

#include <filesystem>
#include <memory>
#include <string>

namespace orlune {

// A model the llama.cpp runtime loaded: the library's model, its chat template, and the
// process's model slot, all given back when the last holder lets go. Every generation opens
// its own context on it. Immutable; thread-safe (the library's model is only read).
class LlamaModelContainer final : public LocalModelContainer {
public:
    LlamaModelContainer(std::shared_ptr<const LlamaLibrary> library, llama_model* model,
                        std::unique_ptr<LlamaLibrary::ModelSlot::Lease> lease,
                        std::filesystem::path folder, std::filesystem::path file,
                        std::string chatTemplate);
    ~LlamaModelContainer() override;
    LlamaModelContainer(const LlamaModelContainer&) = delete;
    LlamaModelContainer& operator=(const LlamaModelContainer&) = delete;

    const std::filesystem::path& folder() const override { return folder_; }
    // The GGUF file the model came from.
    const std::filesystem::path& file() const { return file_; }
    const LlamaLibrary& library() const { return *library_; }
    llama_model* model() const { return model_; }
    const llama_vocab* vocab() const { return vocab_; }
    // The template llama_chat_apply_template formats a turn with.
    const std::string& chatTemplate() const { return chatTemplate_; }
    // The longest context the model was trained for.
    int trainedContext() const { return trainedContext_; }

private:
    std::shared_ptr<const LlamaLibrary> library_;
    llama_model* model_;
    // Released after the model is freed.
    std::unique_ptr<LlamaLibrary::ModelSlot::Lease> lease_;
    std::filesystem::path folder_;
    std::filesystem::path file_;
    std::string chatTemplate_;
    const llama_vocab* vocab_;
    int trainedContext_;
};

} // namespace orlune
