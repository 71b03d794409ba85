#pragma once

#include "OrluneSpeech/SherpaOnnx/OnnxModelSummary.hpp"

#include <filesystem>
#include <string>

namespace orlune {

// A file of an export that does not fit what the speech runtime reads, with why (for the log):
// what the model checks throw among themselves before they turn it into the engine's refusal.
struct SherpaOnnxFileRefusal {
    std::string file;
    std::string why;

    // The ONNX summary of `name` in `folder`; a file that is not a readable model is refused.
    static OnnxModelSummary summaryOf(const std::filesystem::path& folder, const std::string& name);
};

} // namespace orlune
