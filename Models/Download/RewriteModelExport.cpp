#include "Models/Download/RewriteModelExport.hpp"

#include <algorithm>

namespace orlune {

const std::vector<RewriteModelExport>& RewriteModelExport::catalogue() {
    // The sizes and digests are those the hub lists for these files (their large-file storage
    // SHA-256): a file that changed there is refused, never loaded.
    static const std::vector<RewriteModelExport> exports = {
        {"mlx-community/Qwen3-1.7B-4bit", "unsloth/Qwen3-1.7B-GGUF", "Qwen3-1.7B-Q4_K_M.gguf",
         1'107'409'472, "b139949c5bd74937ad8ed8c8cf3d9ffb1e99c866c823204dc42c0d91fa181897"},
        {"mlx-community/Qwen3-0.6B-4bit", "unsloth/Qwen3-0.6B-GGUF", "Qwen3-0.6B-Q4_K_M.gguf",
         396'705'472, "ac2d97712095a558e31573f62f466a3f9d93990898b0ec79d7c974c1780d524a"},
        {"mlx-community/gemma-3-1b-it-4bit", "unsloth/gemma-3-1b-it-GGUF",
         "gemma-3-1b-it-Q4_K_M.gguf", 806'058'272,
         "8270790f3ab69fdfe860b7b64008d9a19986d8df7e407bb018184caa08798ebd"},
        {"mlx-community/Phi-4-mini-instruct-4bit", "unsloth/Phi-4-mini-instruct-GGUF",
         "Phi-4-mini-instruct-Q4_K_M.gguf", 2'491'874'272,
         "88c00229914083cd112853aab84ed51b87bdf6b9ce42f532d8c85c7c63b1730a"},
        {"mlx-community/Llama-3.2-1B-Instruct-4bit", "bartowski/Llama-3.2-1B-Instruct-GGUF",
         "Llama-3.2-1B-Instruct-Q4_K_M.gguf", 807'694'464,
         "6f85a640a97cf2bf5b8e764087b1e83da0fdb51d7c9fab7d0fece9385611df83"},
    };
    return exports;
}

std::optional<RewriteModelExport>
RewriteModelExport::find(const std::vector<RewriteModelExport>& exports, std::string_view repoID) {
    const auto it =
        std::find_if(exports.begin(), exports.end(),
                     [repoID](const RewriteModelExport& e) { return e.repoID == repoID; });
    if (it == exports.end()) {
        return std::nullopt;
    }
    return *it;
}

} // namespace orlune
