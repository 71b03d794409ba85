#include "Orlune_Vesk/Settings/SettingsPaneAppInputs.hpp"

#include "Core/Async/Handle.hpp"
#include "Core/Audio/AudioFileStore.hpp"
#include "OrluneFeatures/Account/UnavailableAppleAuthorizationProvider.hpp"
#include "OrluneFeatures/OnlineSettings/ImageGenerationSettings.hpp"
#include "OrluneFeatures/OnlineSettings/OnlineTranscriptionSettings.hpp"
#include "OrluneFeatures/Settings/SettingsViewModel.hpp"
#include "OrluneFeatures/Workspace/OrluneWorkspace.hpp"
#include "OrluneSpeech/Online/KeptUploadRecordings.hpp"
#include "OrluneSpeech/Recording/MicAudioRecorder.hpp"
#include "Orlune_Vesk/App/DesktopAppModel.hpp"
#include "Orlune_Vesk/Delivery/DesktopAccess.hpp"
#include "Orlune_Vesk/Settings/AccountSection.hpp"
#include "Orlune_Vesk/Settings/CleanupTransparencySheet.hpp"
#include "Orlune_Vesk/Settings/ImageGenerationSection.hpp"
#include "Orlune_Vesk/Settings/OnlineCleanupSection.hpp"
#include "Orlune_Vesk/Settings/OnlineTranscriptionSection.hpp"
#include "Orlune_Vesk/Settings/SettingsSectionSlot.hpp"

#include <QPointer>
#include <filesystem>
#include <system_error>

namespace orlune {

std::int64_t SettingsPaneAppInputs::clearSavedAudio(AudioFileStoring& store,
                                                    const KeptUploadRecordings* kept,
                                                    const std::optional<std::string>& recording) {
    std::int64_t removed = 0;
    if (!recording) {
        removed = store.removeAll();
    } else {
        // The take being recorded keeps its file: it becomes a dictation once it ends.
        std::vector<std::string> names;
        std::error_code error;
        for (std::filesystem::directory_iterator it(store.directory(), error), end;
             !error && it != end; it.increment(error)) {
            names.push_back(it->path().filename().string());
        }
        for (const std::string& name : names) {
            if (name != *recording && AudioFileStore::isAcceptedFilename(name)) {
                store.delete_(RecordedAudio::fromSeconds(name, 0));
                ++removed;
            }
        }
    }
    if (kept != nullptr) {
        removed += kept->removeAll();
    }
    return removed;
}

std::int64_t
SettingsPaneAppInputs::clearSavedAudio(const std::shared_ptr<OrluneWorkspace>& workspace) {
    const auto recorder =
        std::dynamic_pointer_cast<MicAudioRecorder>(workspace->sessionAudioRecorder());
    const std::optional<std::string> recording =
        recorder ? recorder->recordingFilename() : std::nullopt;
    const std::shared_ptr<AudioFileStoring> store = workspace->audioStore();
    const std::shared_ptr<const KeptUploadRecordings> kept = workspace->keptUploads();
    const std::int64_t removed = store ? clearSavedAudio(*store, kept.get(), recording) : 0;
    spawn(workspace->mainExecutor(), workspace->refreshSavedAudioState());
    return removed;
}

SettingsPaneInputs
SettingsPaneAppInputs::make(const std::shared_ptr<DesktopAppModel>& model,
                            std::shared_ptr<DictationPermissionMonitor> permissions,
                            ShortcutGrabPause shortcutGrab) {
    const std::shared_ptr<OrluneWorkspace>& workspace = model->workspace();
    SettingsPaneInputs in;
    in.model = workspace->settingsModel();
    in.permissions = std::move(permissions);
    std::weak_ptr<OrluneWorkspace> weak = workspace;
    in.savedAudioSummary = [weak] {
        const auto w = weak.lock();
        return w ? w->savedAudioState() : SavedAudioSummary{};
    };
    in.observeSavedAudio = [weak](std::function<void()> observer) {
        const auto w = weak.lock();
        return w ? w->observe(OrluneWorkspace::Property::savedAudioState, std::move(observer))
                 : Subscription();
    };
    in.onClearAudio = [weak] {
        if (const auto w = weak.lock()) {
            clearSavedAudio(w);
        }
    };
    std::weak_ptr<DesktopAppModel> app = model;
    in.onOpenCleanupInfo = [app](QWidget* pane) {
        const auto m = app.lock();
        if (!m) {
            return;
        }
        // A sheet of the pane: over its window, and gone with the pane.
        auto* sheet = new CleanupTransparencySheet(CleanupTransparencySheet::of(m), pane);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->setWindowModality(Qt::WindowModal);
        sheet->open();
    };
    in.folders = workspace->folders();
    const std::shared_ptr<DesktopAccess> desktop = DesktopAccess::system();
    in.accessibilityTrusted = [desktop] { return desktop->isTrusted(); };
    in.requestAccessibility = [](QWidget* parent) {
        return AccessibilitySwitch::requestAccessibility(parent);
    };
    in.accessibilityEnabled = [desktop] { return desktop->accessibilityEnabled(); };
    in.turnOffAccessibility = [](QWidget* parent) {
        return AccessibilitySwitch::requestTurningOff(parent);
    };
    in.privacySettings = PrivacySettings::desktop();
    in.shortcutGrab = std::move(shortcutGrab);
    if (auto cleanup = std::dynamic_pointer_cast<OnlineCleanupSettings>(
            workspace->settingsModel()->onlineCleanup())) {
        in.sections.onlinePolishing = SettingsSectionSlot::input(
            [cleanup](QWidget* parent) { return new OnlineCleanupSection(cleanup, parent); });
    }
    if (const auto images =
            std::dynamic_pointer_cast<ImageGenerationSettings>(in.model->images())) {
        in.sections.imageGeneration = SettingsSectionSlot::input(
            [images](QWidget* parent) { return new ImageGenerationSection(images, parent); });
    }
    if (const auto transcription = std::dynamic_pointer_cast<OnlineTranscriptionSettings>(
            workspace->settingsModel()->onlineTranscription())) {
        in.sections.onlineTranscription =
            SettingsSectionSlot::input([transcription](QWidget* parent) {
                return new OnlineTranscriptionSection(transcription, parent);
            });
    }
    // The account is reached only where this desktop can sign in; without it there is no
    // destination to offer, rather than a page that only says so.
    const auto authorization = std::make_shared<UnavailableAppleAuthorizationProvider>();
    if (!authorization->unavailableReason()) {
        in.account = workspace->account();
    }
    if (const std::shared_ptr<AppleAccountViewModel> account = in.account) {
        in.sections.account = SettingsSectionSlot::input([account, authorization](QWidget* parent) {
            return new AccountSection(account, authorization, parent);
        });
    }
    return in;
}

} // namespace orlune
