#pragma once

#include "OrluneSpeech/SherpaOnnx/SherpaOnnxModelExport.hpp"

#include <filesystem>
#include <string>

namespace orlune {

// Checks that an export folder holds what the speech runtime's NeMo transducer of the export's
// layout (the online recognizer's streaming one, or the offline recognizer's) needs, before the
// runtime is given it. The runtime ends the whole process, without a word to its
// caller, when a model lacks metadata it reads or its token table does not fit (and throws past
// its C interface for a file that is not a model), so a model of the wrong kind or a damaged one
// must be refused here: each file is read as an ONNX model (OnnxModelSummary) and compared with
// what the runtime asks of it, and the token table is read through.
class SherpaOnnxTransducerCheck {
public:
    SherpaOnnxTransducerCheck() = delete;

    // Throws StreamingSpeechModelManifest::refusal naming the first file that does not fit; the
    // log says why. Blocks while it reads.
    static void verify(StreamingSpeechModel model, const SherpaOnnxModelExport& exported,
                       const std::filesystem::path& folder);
};

} // namespace orlune
