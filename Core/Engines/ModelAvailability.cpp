/*
 * A model's state is turned into the texts and yes-or-no answers that the interface shows. A
 * manager's lifecycle is first mapped to a status together with whether the model is supported and
 * installed; the display methods then branch on that status. Percentages all pass through one
 * rounding function, so the label, summary and progress text agree.
 */
#include "Core/Engines/ModelAvailability.hpp"

#include "Core/Text/NumberFormat.hpp"

#include <algorithm>
#include <cmath>

namespace orlune {
namespace {

using Kind = ModelAvailability::Status::Kind;

std::string percentText(double progress) {
    return text::formatInteger(ModelAvailability::percent(progress)) + "%";
}

} // namespace

ModelAvailability::Status ModelAvailability::Status::fromLifecycle(const Lifecycle& lifecycle,
                                                                   bool isSupported,
                                                                   bool isInstalled,
                                                                   std::string unavailableReason) {
    // Support is tested first, so even a running download or a failure is hidden on an unsupported
    // machine.
    if (!isSupported) {
        return unavailable(std::move(unavailableReason));
    }
    // No lifecycle case maps to needsRepair; that status has to be created directly.
    switch (lifecycle.kind()) {
    case Lifecycle::Kind::downloading:
        return downloading(lifecycle.progress());
    case Lifecycle::Kind::failed:
        return failed(lifecycle.reason());
    case Lifecycle::Kind::idle:
        // Idle alone does not say whether the files exist, so the installed flag decides.
        return isInstalled ? ready() : notDownloaded();
    case Lifecycle::Kind::loading:
        return loading();
    case Lifecycle::Kind::ready:
        return ready();
    }
    return notDownloaded();
}

int ModelAvailability::percent(double progress) {
    // NaN needs its own test: it fails every comparison, and converting it to int would be
    // undefined.
    if (std::isnan(progress) || progress <= 0.0) {
        return 0;
    }
    // Capping before the conversion keeps infinity and large values within int. For example, 0.125
    // gives 12.5 and rounds to 13.
    return static_cast<int>(std::round(std::min(progress, 1.0) * 100.0));
}

std::string ModelAvailability::statusLabel() const {
    switch (status.kind()) {
    case Kind::downloading:
        // This tests whether a progress is present, not its value, so a known 0 still shows "0%".
        if (const auto& p = status.progress()) {
            return "Downloading\u2026 " + percentText(*p);
        }
        return "Downloading\u2026";
    case Kind::failed:
        return "Failed";
    case Kind::needsRepair:
        return "Needs repair";
    case Kind::unavailable:
        return "Unavailable";
    case Kind::ready:
        return "Ready";
    case Kind::loading:
        return "Loading\u2026";
    case Kind::notDownloaded:
        // The size appears only in this state, even if it is set in others.
        if (downloadSizeText) {
            return "Not downloaded \u00B7 " + *downloadSizeText;
        }
        return "Not downloaded";
    }
    // Reached only if the kind holds a value outside the enumeration.
    return {};
}

std::string ModelAvailability::summaryLine() const {
    const std::string dash = " \u2014 ";
    switch (status.kind()) {
    case Kind::downloading:
        if (const auto& p = status.progress()) {
            return name + dash + "downloading\u2026 " + percentText(*p);
        }
        return name + dash + "downloading\u2026";
    case Kind::failed:
        // Unlike the short label, the summary line includes the reason.
        return name + dash + "failed (" + status.reason() + ")";
    case Kind::needsRepair:
        return name + dash + "needs repair (" + status.reason() + ")";
    case Kind::unavailable:
        return name + dash + "unavailable (" + status.reason() + ")";
    case Kind::ready:
        return name + dash + "ready";
    case Kind::loading:
        return name + dash + "loading\u2026";
    case Kind::notDownloaded:
        if (downloadSizeText) {
            return name + dash + "not downloaded (" + *downloadSizeText + ")";
        }
        return name + dash + "not downloaded";
    }
    return name;
}

std::optional<std::string> ModelAvailability::progressText() const {
    if (status.kind() == Kind::downloading && status.progress()) {
        return percentText(*status.progress());
    }
    return std::nullopt;
}

std::optional<double> ModelAvailability::progress() const {
    if (status.kind() == Kind::downloading && status.progress()) {
        const double p = *status.progress();
        // NaN is replaced before clamping, since clamp would return it unchanged. The result of 0
        // matches what percent shows.
        return std::isnan(p) ? 0.0 : std::clamp(p, 0.0, 1.0);
    }
    return std::nullopt;
}

bool ModelAvailability::isReady() const {
    return status.kind() == Kind::ready;
}

bool ModelAvailability::isBusy() const {
    // Busy, ready and downloadable never overlap, and an unavailable model is none of them.
    return status.kind() == Kind::downloading || status.kind() == Kind::loading;
}

bool ModelAvailability::canDownload() const {
    return status.kind() == Kind::failed || status.kind() == Kind::needsRepair ||
           status.kind() == Kind::notDownloaded;
}

std::optional<std::string> ModelAvailability::reason() const {
    switch (status.kind()) {
    case Kind::failed:
    case Kind::needsRepair:
    case Kind::unavailable:
        // An empty reason is still returned as present; only the other states give no value.
        return status.reason();
    default:
        return std::nullopt;
    }
}

} // namespace orlune
