#include "OrluneSpeech/SherpaOnnx/SherpaOnnxMoonshineCheck.hpp"

#include "Core/Log/OrluneLog.hpp"
#include "OrluneSpeech/SherpaOnnx/OnnxModelSummary.hpp"
#include "OrluneSpeech/SherpaOnnx/SherpaOnnxFileRefusal.hpp"
#include "OrluneSpeech/SherpaOnnx/SherpaOnnxTokenTable.hpp"

#include <string>

namespace orlune {

namespace {

namespace fs = std::filesystem;

using Refused = SherpaOnnxFileRefusal;

OnnxModelSummary summaryOf(const fs::path& folder, const std::string& name) {
    return SherpaOnnxFileRefusal::summaryOf(folder, name);
}

// The runtime reads the sizes of this output by position: a stated shape must have `rank`.
void requireRank(const OnnxModelSummary::Value& value, std::size_t rank, const std::string& name,
                 const char* what) {
    if (value.shape && value.shape->size() != rank) {
        throw Refused{name,
                      std::string(what) + " is not of " + std::to_string(rank) + " dimensions"};
    }
}

void checkModels(const SherpaOnnxModelExport& exported, const fs::path& folder) {
    // Audio in, features out.
    const OnnxModelSummary preprocessor = summaryOf(folder, exported.preprocessor());
    if (preprocessor.inputs.size() != 1 || preprocessor.outputs.empty()) {
        throw Refused{exported.preprocessor(), "not a Moonshine preprocessor"};
    }
    requireRank(preprocessor.outputs.front(), 3, exported.preprocessor(), "its features");
    // Features and their length in, the encoding out.
    const OnnxModelSummary encoder = summaryOf(folder, exported.moonshineEncoder());
    if (encoder.inputs.size() != 2 || encoder.outputs.empty()) {
        throw Refused{exported.moonshineEncoder(), "not a Moonshine encoder"};
    }
    requireRank(encoder.outputs.front(), 3, exported.moonshineEncoder(), "its encoding");
    // Token, encoding and length in; the logits and the states out.
    const OnnxModelSummary uncached = summaryOf(folder, exported.uncachedDecoder());
    if (uncached.inputs.size() != 3 || uncached.outputs.empty()) {
        throw Refused{exported.uncachedDecoder(), "not a Moonshine uncached decoder"};
    }
    requireRank(uncached.outputs.front(), 3, exported.uncachedDecoder(), "its logits");
    // The same and the states back in; the logits and the states out, as many as it takes.
    const std::size_t states = uncached.outputs.size() - 1;
    const OnnxModelSummary cached = summaryOf(folder, exported.cachedDecoder());
    if (cached.inputs.size() != 3 + states || cached.outputs.size() != 1 + states) {
        throw Refused{exported.cachedDecoder(), "not the cached decoder of the uncached one (" +
                                                    std::to_string(cached.inputs.size()) +
                                                    " inputs for " + std::to_string(states) +
                                                    " states)"};
    }
    requireRank(cached.outputs.front(), 3, exported.cachedDecoder(), "its logits");
    try {
        SherpaOnnxTokenTable::read(folder / exported.tokens());
    } catch (const SherpaOnnxTokenTable::Malformed& error) {
        throw Refused{exported.tokens(), error.what()};
    }
}

} // namespace

void SherpaOnnxMoonshineCheck::verify(const SherpaOnnxModelExport& exported, const fs::path& folder,
                                      const SherpaOnnxModelFiles::Refusal& refuse) {
    try {
        checkModels(exported, folder);
    } catch (const Refused& refused) {
        OrluneLog::models().error("moonshine: " + refused.file +
                                  " does not fit the speech runtime: " + refused.why);
        throw refuse(refused.file);
    }
}

} // namespace orlune
