#include "OrluneFeatures/ReTranscribe/ReTranscribeEngineOption.hpp"

#include <utility>

namespace orlune {

ReTranscribeEngineOption::ReTranscribeEngineOption(std::string name,
                                                   std::shared_ptr<AudioTranscribing> engine)
    : id(Uuid::random())
    , label(std::move(name))
    , transcriber(std::move(engine)) {}

ReTranscribeEngineOption ReTranscribeEngineOption::savedTranscript() {
    return ReTranscribeEngineOption(std::string(kSavedTranscriptLabel), nullptr);
}

} // namespace orlune
