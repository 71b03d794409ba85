#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

struct DBusConnection;

namespace orlune {

// The running application as the front program reaches it: one private session-bus
// connection through libdbus, and nothing else loaded. The name's owner is checked to be this
// user's before anything is sent to it, and the call goes to the owner's unique name, so a
// name that changes hands meanwhile cannot divert it.
class RunningInstance {
public:
    // Connects to the session bus; no bus is a connection that reaches nobody.
    RunningInstance();
    ~RunningInstance();
    RunningInstance(const RunningInstance&) = delete;
    RunningInstance& operator=(const RunningInstance&) = delete;

    bool hasBus() const { return bus_ != nullptr; }

    // The unique name of this user's process that owns the application's name; none when
    // nobody owns it, or someone else does (that one is told nothing).
    std::optional<std::string> ownOwner() const;

    struct Reply {
        bool delivered = false;
        // The error name and message when the owner refused.
        std::string errorName;
        std::string error;
    };
    // Calls `method` of the application's interface on `owner` and waits for its answer.
    Reply call(const std::string& owner, const char* method) const;

private:
    std::optional<uid_t> uidOf(const std::string& name) const;

    DBusConnection* bus_ = nullptr;
};

} // namespace orlune
