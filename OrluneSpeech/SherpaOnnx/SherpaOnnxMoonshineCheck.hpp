#pragma once

#include "OrluneSpeech/SherpaOnnx/SherpaOnnxModelExport.hpp"
#include "OrluneSpeech/SherpaOnnx/SherpaOnnxModelFiles.hpp"

#include <filesystem>

namespace orlune {

// Checks that an export folder holds what the speech runtime's Moonshine configuration reads
// (preprocessor, encoder, uncached and cached decoders, token table), before the runtime is
// given it: the runtime throws past its C interface for a file that is not a model and reads the
// decoders' outputs by position, so a model of the wrong kind must be refused here. Each file is
// read as an ONNX model (OnnxModelSummary) and compared with how the runtime calls it: the
// decoders' states pass from one to the other, so their counts must agree.
class SherpaOnnxMoonshineCheck {
public:
    SherpaOnnxMoonshineCheck() = delete;

    // Throws `refuse` of the first file that does not fit; the log says why. Blocks while it
    // reads.
    static void verify(const SherpaOnnxModelExport& exported, const std::filesystem::path& folder,
                       const SherpaOnnxModelFiles::Refusal& refuse);
};

} // namespace orlune
