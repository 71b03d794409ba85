#pragma once

#include "Core/Async/Handle.hpp"
#include "Core/Async/Observable.hpp"
#include "Core/Async/Task.hpp"
#include "OrluneSpeech/Permissions/DictationPermission.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace orlune {

// The observable permission state for the interface. Main thread only. Refreshes coalesce: a
// refresh asked while one runs joins it and is honoured by a further pass of the same task.
// Make it with std::make_shared: a refresh holds the monitor weakly.
class DictationPermissionMonitor : public std::enable_shared_from_this<DictationPermissionMonitor> {
public:
    using Requirement = std::function<DictationPermissionRequirement()>;
    using Current = std::function<DictationPermission(DictationPermissionRequirement)>;
    using Request = std::function<Task<DictationPermission>(DictationPermissionRequirement)>;

    // Reads the current permission of the current requirement at once, without asking.
    DictationPermissionMonitor(Requirement requirement, Current current, Request request);

    DictationPermission permission() const { return permission_.get(); }
    // Notified only when the permission really changes.
    Observable<DictationPermission>& observablePermission() { return permission_; }

    // Re-reads the permission; with `requesting`, asks for one still undetermined. Returns when
    // the refresh task that carries out this call has ended.
    Task<void> refresh(bool requesting);

private:
    static Task<void> runLoop(std::weak_ptr<DictationPermissionMonitor> weak);
    void apply(DictationPermission observed);

    Requirement requirement_;
    Current current_;
    Request request_;
    Observable<DictationPermission> permission_;
    std::optional<Handle<void>> refreshTask_;
    bool refreshPending_ = false;
    bool requestPending_ = false;
};

} // namespace orlune
