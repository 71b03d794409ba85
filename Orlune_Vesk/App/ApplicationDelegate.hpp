#pragma once

#include "OrluneSpeech/Permissions/DictationPermissionMonitor.hpp"

#include <QObject>
#include <memory>

namespace orlune {

// Keeps the dictation permission fresh: at launch and every time the application becomes
// active it logs the event and asks the permission monitor to refresh (requesting what is
// still undetermined). GUI thread.
class ApplicationDelegate final : public QObject {
    Q_OBJECT

public:
    static constexpr const char* kLaunched = "Desktop application finished launching";
    static constexpr const char* kActivated = "Desktop application became active";
    static constexpr const char* kNoMonitor = "Permission monitor was not configured";

    explicit ApplicationDelegate(QObject* parent = nullptr);

    void setPermissions(std::shared_ptr<DictationPermissionMonitor> permissions) {
        permissions_ = std::move(permissions);
    }
    // Follows the application's activation from now on.
    void install();

    void applicationDidFinishLaunching();
    void applicationDidBecomeActive();

private:
    void refresh(const char* message);

    std::shared_ptr<DictationPermissionMonitor> permissions_;
};

} // namespace orlune
