#include "Models/Runtime/Llama/LlamaModelContainer.hpp"

#include <utility>

namespace orlune {

LlamaModelContainer::LlamaModelContainer(std::shared_ptr<const LlamaLibrary> library,
                                         llama_model* model,
                                         std::unique_ptr<LlamaLibrary::ModelSlot::Lease> lease,
                                         std::filesystem::path folder, std::filesystem::path file,
                                         std::string chatTemplate)
    : library_(std::move(library))
    , model_(model)
    , lease_(std::move(lease))
    , folder_(std::move(folder))
    , file_(std::move(file))
    , chatTemplate_(std::move(chatTemplate))
    , vocab_(library_->calls().modelGetVocab(model_))
    , trainedContext_(library_->calls().modelNCtxTrain(model_)) {}

LlamaModelContainer::~LlamaModelContainer() {
    library_->calls().modelFree(model_);
}

} // namespace orlune
