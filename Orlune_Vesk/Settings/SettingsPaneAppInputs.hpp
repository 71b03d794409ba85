#pragma once

#include "Orlune_Vesk/Settings/SettingsPaneView.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace orlune {

class AudioFileStoring;
class DesktopAppModel;
class KeptUploadRecordings;
class OrluneWorkspace;

// The settings pane over the running application: the workspace's settings, folders and saved
// audio, the permission monitor, the desktop's accessibility and sound settings, and the
// cleanup sheet over the pane's window.
struct SettingsPaneAppInputs {
    SettingsPaneAppInputs() = delete;

    static SettingsPaneInputs make(const std::shared_ptr<DesktopAppModel>& model,
                                   std::shared_ptr<DictationPermissionMonitor> permissions,
                                   ShortcutGrabPause shortcutGrab);

    // Removes the saved recordings (the kept uploads too) but the file of a take being
    // recorded now, then measures again; answers how many files went.
    static std::int64_t clearSavedAudio(const std::shared_ptr<OrluneWorkspace>& workspace);
    // The same over the parts: the recordings of `store` but `recording` (the file name of the
    // take being recorded, if any), then every kept upload.
    static std::int64_t clearSavedAudio(AudioFileStoring& store, const KeptUploadRecordings* kept,
                                        const std::optional<std::string>& recording);
};

} // namespace orlune
