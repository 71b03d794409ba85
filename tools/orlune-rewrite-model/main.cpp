// orlune-rewrite-model [status|verify|remove|download] [--model ID] [--consent]
// orlune-rewrite-model rewrite [--model ID | --gguf FILE] TEXT...
//
// The on-device rewrite model as the application sees it: `status` prints the model, the
// runtime's availability, its folder, the folder's health and the status the settings show;
// `verify` checks the folder's file against its download record and the pinned export;
// `remove` deletes the folder; `download` fetches the model's GGUF file from the model hub, and
// only with --consent (about 0.4 to 2.5 GB); `rewrite` polishes TEXT once as the rewrite stage
// "llm" does (same prompt, parameters and 3 s budget) with the downloaded model, or with the
// GGUF file FILE, which is pinned as it is found (a file of your own). A developer tool.

#include "Cleanup/Generative/LocalModelRefiner.hpp"
#include "Cleanup/RewriteModels/RewriteLatencyBudget.hpp"
#include "Cleanup/RewriteModels/RewriteModel.hpp"
#include "Cleanup/RewriteModels/RewriteModelStatus.hpp"
#include "Core/Async/RunBlocking.hpp"
#include "Core/Async/ThreadPool.hpp"
#include "Core/Base/Sha256.hpp"
#include "Core/Engines/ModelAvailability.hpp"
#include "Core/Paths/AppPaths.hpp"
#include "Core/Paths/PrivateDirectory.hpp"
#include "Core/Text/NumberFormat.hpp"
#include "Models/Cache/ModelDownloadRecord.hpp"
#include "Models/Cache/ModelFolder.hpp"
#include "Models/Cache/ModelFolderVerifier.hpp"
#include "Models/Download/ModelHubDownloader.hpp"
#include "Models/Generation/LocalRewriteGenerator.hpp"
#include "Models/Manager/RewriteModelManager.hpp"
#include "OrluneFeatures/Workspace/LocalRewriteModelAdapters.hpp"
#include "tools/Support/CommandLine.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace orlune;

constexpr const char* kUsage =
    "usage: orlune-rewrite-model [status|verify|remove|download] [--model ID] [--consent]\n"
    "       orlune-rewrite-model rewrite [--model ID | --gguf FILE] TEXT...\n";

void out(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}

void err(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
}

std::string_view healthName(ModelCacheHealth health) {
    switch (health) {
    case ModelCacheHealth::healthy:
        return "healthy";
    case ModelCacheHealth::absent:
        return "absent";
    case ModelCacheHealth::partial:
        return "partial";
    }
    return "absent";
}

bool inCatalogue(std::string_view repoID) {
    return ModelCacheLayout::relativeFolder(repoID).has_value();
}

int status(const ModelCacheLayout& layout, const std::string& repoID) {
    ThreadPool workers(1);
    const auto availability = LocalRewriteModelAdapters::defaultRuntime(workers)->availability();
    const ModelCacheHealth health = RewriteModelManager::cacheHealth(layout, repoID);
    const RewriteModel::Option& option = RewriteModel::option(repoID);
    ModelAvailability shown{
        RewriteModel::displayNameFor(repoID),
        RewriteModelStatus::map(RewriteModelState::idle(), availability.available, health),
        option.approxDownload};
    const RewriteModelStatus settings(std::move(shown));
    out("model: " + repoID + " (" + settings.modelName() + ")\n");
    out("runtime: " + (availability.available ? std::string("available") : availability.reason) +
        "\n");
    out("folder: " + layout.folder(repoID)->string() + "\n");
    out("cache: " + std::string(healthName(health)) + "\n");
    std::string line = "settings: " + settings.statusText();
    if (const auto reason = settings.detailReason()) {
        line += " (" + *reason + ")";
    }
    out(line + "\n");
    return 0;
}

int verify(const ModelCacheLayout& layout, const std::string& repoID) {
    const std::optional<ModelFolder> folder = ModelFolder::open(layout, repoID);
    if (!folder) {
        err("The model folder is missing.\n");
        return 1;
    }
    try {
        ModelFolderVerifier::verify(
            *folder, repoID, RewriteModelExport::find(RewriteModelExport::catalogue(), repoID));
    } catch (const std::exception& e) {
        err(std::string(e.what()) + "\n");
        return 1;
    }
    out("verified: every file matches its download record\n");
    return 0;
}

int remove(const ModelCacheLayout& layout, const std::string& repoID) {
    if (!ModelFolder::remove(layout, repoID)) {
        err("The model folder could not be removed.\n");
        return 1;
    }
    out("removed: " + layout.folder(repoID)->string() + "\n");
    return 0;
}

int download(const ModelCacheLayout& layout, const std::string& repoID) {
    auto downloader = std::make_shared<ModelHubDownloader>(layout);
    int lastPercent = -1;
    const ModelRepositoryDownloading::Progress progress = [&lastPercent](double fraction) {
        const int percent = ModelAvailability::percent(fraction);
        if (percent != lastPercent) {
            lastPercent = percent;
            err("\rdownloading\u2026 " + text::formatInteger(percent) + "%");
        }
    };
    try {
        runBlocking(downloader->download(repoID, progress));
    } catch (...) {
        err("\n" + RewriteModelManager::failureText(std::current_exception()) + "\n");
        return 1;
    }
    err("\n");
    out("downloaded: " + layout.folder(repoID)->string() + "\n");
    return 0;
}

// A private folder of this run, removed when it ends.
class ScratchFolder {
public:
    ScratchFolder() {
        const std::filesystem::path base = AppPaths::temporary();
        std::error_code error;
        if (!ensurePrivateDirectory(base, error)) {
            throw std::runtime_error("the temporary folder " + base.string() + " can't be used");
        }
        // mkdtemp makes it 0700, under a name nobody else can have taken.
        std::string name = (base / "rewrite-model-XXXXXX").string();
        if (::mkdtemp(name.data()) == nullptr) {
            throw std::runtime_error("no scratch folder could be made in " + base.string());
        }
        path_ = name;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// `file` laid out as the downloaded model `repoID` in a cache of its own, pinned as it is now.
RewriteModelExport installOwnFile(const ModelCacheLayout& layout, const std::string& repoID,
                                  const std::filesystem::path& file) {
    Sha256Hasher hasher;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw std::runtime_error("the model file " + file.string() + " can't be read");
    }
    std::vector<char> buffer(1 << 20);
    std::int64_t size = 0;
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
        hasher.update(buffer.data(), static_cast<std::size_t>(in.gcount()));
        size += in.gcount();
    }
    const RewriteModelExport pin{repoID, "local", "model.gguf", size, hasher.finalHex()};
    const ModelFolder folder = ModelFolder::create(layout, repoID);
    std::filesystem::copy_file(file, folder.path() / pin.fileName);
    ModelDownloadRecord{repoID, std::string(40, '0'), {{pin.fileName, size, *pin.sha256, false}}}
        .write(folder);
    return pin;
}

int rewrite(const std::string& repoID, const std::optional<std::string>& gguf,
            const std::string& text) {
    ThreadPool workers(2);
    const std::shared_ptr<LocalLanguageModelRuntime> runtime =
        LocalRewriteModelAdapters::defaultRuntime(workers);
    if (const auto availability = runtime->availability(); !availability.available) {
        err(availability.reason + "\n");
        return 1;
    }
    try {
        std::optional<ScratchFolder> scratch;
        ModelCacheLayout layout = ModelCacheLayout::standard();
        ModelHubDownloader::Configuration configuration;
        if (gguf) {
            scratch.emplace();
            layout = ModelCacheLayout(scratch->path() / "models");
            configuration.exports = {installOwnFile(layout, repoID, *gguf)};
        }
        auto downloader = std::make_shared<ModelHubDownloader>(layout, configuration);
        auto manager = std::make_shared<RewriteModelManager>(repoID, runtime, downloader, workers,
                                                             RewriteModelManager::Options{});
        err("loading " + RewriteModel::displayNameFor(repoID) + "\u2026\n");
        runBlocking(manager->prepare(std::nullopt, false, {}));
        auto generator = std::make_shared<LocalRewriteGenerator>(
            manager, LocalRewriteModelAdapters::kMaxTokens, LocalRewriteModelAdapters::kTemperature,
            LocalRewriteModelAdapters::kTopP);
        LocalModelRefiner stage(generator, CleanupPromptBuilder(), RewriteLatencyBudget::aiRewrite);
        out(runBlocking(stage.apply(text, StylePreset::standard())) + "\n");
        runBlocking(manager->unload());
    } catch (...) {
        err(RewriteModelManager::failureText(std::current_exception()) + "\n");
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::string command = "status";
    std::string repoID(RewriteModel::primaryRepoID);
    bool consent = false;
    std::optional<std::string> gguf;
    std::string text;
    try {
        const tools::CommandLine line(argc, argv,
                                      {{"--model", true}, {"--consent"}, {"--gguf", true}});
        if (line.help()) {
            out(kUsage);
            return 0;
        }
        if (!line.operands().empty()) {
            command = line.operands().front();
        }
        if (command != "status" && command != "verify" && command != "remove" &&
            command != "download" && command != "rewrite") {
            throw tools::unknownValue("the command", command,
                                      {"status", "verify", "remove", "download", "rewrite"});
        }
        if (command == "rewrite") {
            for (std::size_t i = 1; i < line.operands().size(); ++i) {
                text += (i > 1 ? " " : "") + line.operands()[i];
            }
            if (text.empty()) {
                throw tools::UsageError("rewrite needs the text to rewrite");
            }
        } else if (line.operands().size() > 1) {
            throw tools::UsageError("one command at a time");
        }
        repoID = line.value("--model").value_or(repoID);
        consent = line.has("--consent");
        gguf = line.value("--gguf");
        if (gguf && command != "rewrite") {
            throw tools::UsageError("--gguf is for rewrite only");
        }
    } catch (const tools::UsageError& error) {
        err(std::string("orlune-rewrite-model: ") + error.what() + "\n" + kUsage);
        return 2;
    }
    if (!inCatalogue(repoID)) {
        err("--model " + repoID + ": this model is not in the catalogue of rewrite models:\n");
        for (const RewriteModel::Option& option : RewriteModel::options()) {
            err("  " + option.repoID + "  " + option.note + "\n");
        }
        return 2;
    }
    if (command == "rewrite") {
        return rewrite(repoID, gguf, text);
    }
    const ModelCacheLayout layout = ModelCacheLayout::standard();
    if (command == "status") {
        return status(layout, repoID);
    }
    if (command == "verify") {
        return verify(layout, repoID);
    }
    if (command == "remove") {
        return remove(layout, repoID);
    }
    if (command == "download") {
        if (!consent) {
            err("Downloading " + RewriteModel::option(repoID).approxDownload +
                " needs your consent: add --consent.\n");
            return 2;
        }
        return download(layout, repoID);
    }
    return 2;
}
