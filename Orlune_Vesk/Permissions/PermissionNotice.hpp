#pragma once

#include "OrluneSpeech/Permissions/DictationPermission.hpp"
#include "Orlune_Vesk/Permissions/PrivacySettings.hpp"

#include <QWidget>

namespace orlune {

class OrluneFeedbackBanner;

// The notice of a denied dictation permission: the failure presentation of a refused
// microphone for that permission (its title and message; for the microphone, what is missing
// here) in the kit's warning banner, with
// the button of `settings` where it has one for the permission. Shows nothing (and takes no
// room) for a permission that is not denied. GUI thread.
class PermissionNotice final : public QWidget {
    Q_OBJECT

public:
    // What a refused microphone means on this desktop.
    static constexpr const char* kMicrophoneMissing =
        "No sound server answers, or it offers no microphone. Start the sound server or "
        "connect a microphone to dictate.";

    PermissionNotice(DictationPermission permission, PrivacySettings settings,
                     QWidget* parent = nullptr);

    // The same permission changes nothing; another rebuilds the notice.
    void setPermission(DictationPermission permission);
    DictationPermission permission() const { return permission_; }

    // The banner while the permission is denied; null otherwise.
    OrluneFeedbackBanner* banner() const { return banner_; }

private:
    void rebuild();

    DictationPermission permission_;
    PrivacySettings settings_;
    OrluneFeedbackBanner* banner_ = nullptr;
};

} // namespace orlune
