#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orlune {

// The catalogue of downloadable on-device rewrite models. Built once, immutable; any thread.
struct RewriteModel {
    RewriteModel() = delete;

    // One downloadable model.
    struct Option {
        // Model-hub repository id: the catalogue key and the stored setting.
        std::string repoID;
        std::string name;
        std::string maker;
        std::string approxDownload;
        std::string license;
        // One line for the model picker.
        std::string note;
        // The on-device generator appends " /no_think" to this model's prompt.
        bool usesNoThinkSuffix = false;

        // Identity for lists.
        const std::string& id() const { return repoID; }
        bool operator==(const Option&) const = default;
    };

    // The default value of the rewrite-model setting.
    static constexpr std::string_view primaryRepoID = "mlx-community/Qwen3-1.7B-4bit";
    // The model name shown with the rewrite model's availability. Its own text, not derived
    // from the catalogue.
    static constexpr std::string_view displayName = "Qwen3-1.7B · GGUF (4-bit)";

    // The five options in catalogue order; the first is the default. The download sizes shown
    // are those of the GGUF files downloaded here.
    static const std::vector<Option>& options();
    // The option with exactly this id, or the first option.
    static const Option& option(std::string_view repoID);
    // The option's name followed by " · GGUF (4-bit)": the format of the file the model is
    // downloaded as here (RewriteModelExport).
    static std::string displayNameFor(std::string_view repoID);
    // The detail line under the model picker.
    static std::string downloadHint(std::string_view repoID);
};

} // namespace orlune
