// orlune-rewrite-model [status|verify|remove|download] [--model ID] [--consent]
//
// The on-device rewrite model's cache as the application sees it: `status` prints the model,
// the runtime's availability, its folder, the folder's health and the status the settings
// show; `verify` checks the folder's files against its download record; `remove` deletes the
// folder; `download` fetches the model from the model hub, and only with --consent (about
// 0.5 to 2.3 GB). A developer tool.

#include "Cleanup/RewriteModels/RewriteModel.hpp"
#include "Cleanup/RewriteModels/RewriteModelStatus.hpp"
#include "Core/Async/RunBlocking.hpp"
#include "Core/Engines/ModelAvailability.hpp"
#include "Core/Text/NumberFormat.hpp"
#include "Models/Cache/ModelFolder.hpp"
#include "Models/Cache/ModelFolderVerifier.hpp"
#include "Models/Download/ModelHubDownloader.hpp"
#include "Models/Manager/RewriteModelManager.hpp"
#include "Models/Runtime/UnavailableLocalLanguageModelRuntime.hpp"
#include "tools/Support/CommandLine.hpp"

#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace {

using namespace orlune;

constexpr const char* kUsage = "usage: orlune-rewrite-model [status|verify|remove|download] "
                               "[--model ID] [--consent]\n";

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
    const UnavailableLocalLanguageModelRuntime runtime;
    const auto availability = runtime.availability();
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
        ModelFolderVerifier::verify(*folder, repoID);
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

} // namespace

int main(int argc, char** argv) {
    std::string command = "status";
    std::string repoID(RewriteModel::primaryRepoID);
    bool consent = false;
    try {
        const tools::CommandLine line(argc, argv, {{"--model", true}, {"--consent"}});
        if (line.help()) {
            out(kUsage);
            return 0;
        }
        if (line.operands().size() > 1) {
            throw tools::UsageError("one command at a time");
        }
        if (!line.operands().empty()) {
            command = line.operands().front();
        }
        if (command != "status" && command != "verify" && command != "remove" &&
            command != "download") {
            throw tools::unknownValue("the command", command,
                                      {"status", "verify", "remove", "download"});
        }
        repoID = line.value("--model").value_or(repoID);
        consent = line.has("--consent");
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
