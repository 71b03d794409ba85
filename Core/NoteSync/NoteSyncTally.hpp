#pragma once

namespace orlune {

// Counters of one sync run.
struct NoteSyncTally {
    // Local changes the server accepted.
    int pushed = 0;
    // Remote changes applied to local notes.
    int merged = 0;
    // Local notes deleted because the server deleted them.
    int deletedLocally = 0;
    // Conflict copies saved.
    int conflictsPreserved = 0;
    // Local changes the server refused.
    int rejected = 0;
    // Server records this machine refused, each logged: a sealed value older than the version
    // it acknowledged, or a deletion without a sealed tombstone.
    int refused = 0;

    bool operator==(const NoteSyncTally&) const = default;
};

} // namespace orlune
