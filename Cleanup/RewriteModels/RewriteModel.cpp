#include "Cleanup/RewriteModels/RewriteModel.hpp"

namespace orlune {

const std::vector<RewriteModel::Option>& RewriteModel::options() {
    static const std::vector<Option> catalogue = {
        {"mlx-community/Qwen3-1.7B-4bit", "Qwen3 1.7B", "Alibaba", "~1.1 GB", "Apache-2.0",
         "Balanced · ~1.1 GB (default)", true},
        {"mlx-community/Qwen3-0.6B-4bit", "Qwen3 0.6B", "Alibaba", "~0.4 GB", "Apache-2.0",
         "Fastest · ~0.4 GB", true},
        {"mlx-community/gemma-3-1b-it-4bit", "Gemma 3 1B", "Google", "~0.8 GB", "Gemma",
         "Google · ~0.8 GB", false},
        {"mlx-community/Phi-4-mini-instruct-4bit", "Phi-4 Mini", "Microsoft", "~2.5 GB", "MIT",
         "Microsoft · ~2.5 GB", false},
        {"mlx-community/Llama-3.2-1B-Instruct-4bit", "Llama 3.2 1B", "Meta", "~0.8 GB", "Llama 3.2",
         "Meta · ~0.8 GB", false},
    };
    return catalogue;
}

const RewriteModel::Option& RewriteModel::option(std::string_view repoID) {
    const std::vector<Option>& all = options();
    for (const Option& candidate : all) {
        if (candidate.repoID == repoID) {
            return candidate;
        }
    }
    return all.front();
}

std::string RewriteModel::displayNameFor(std::string_view repoID) {
    return option(repoID).name + " · GGUF (4-bit)";
}

std::string RewriteModel::downloadHint(std::string_view repoID) {
    const Option& chosen = option(repoID);
    return "On-device AI cleanup that runs on this computer. " + chosen.maker + " · " +
           chosen.license + ", " + chosen.approxDownload + ", downloaded once.";
}

} // namespace orlune
