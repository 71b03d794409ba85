#pragma once

#include "OrluneData/CloudRecords/CloudRecord.hpp"

#include <exception>
#include <optional>
#include <string>

namespace orlune {

// A failure of the record service, with the numeric code of the cloud record protocol the note
// database maps (Code) and, for serverRecordChanged, the record the server holds.
class CloudRecordError : public std::exception {
public:
    enum Code : int {
        internalError = 1,
        partialFailure = 2,
        networkUnavailable = 3,
        networkFailure = 4,
        serviceUnavailable = 6,
        requestRateLimited = 7,
        notAuthenticated = 9,
        permissionFailure = 10,
        unknownItem = 11,
        serverRecordChanged = 14,
        changeTokenExpired = 21,
        zoneBusy = 23,
        quotaExceeded = 25,
        zoneNotFound = 26,
        userDeletedZone = 28,
        managedAccountRestricted = 32,
        accountTemporarilyUnavailable = 36,
    };

    CloudRecordError(int code, std::string message,
                     std::optional<CloudRecord> serverRecord = std::nullopt);

    int code() const { return code_; }
    const std::optional<CloudRecord>& serverRecord() const { return serverRecord_; }
    // What failed, in words (the code is for the note database's mapping, not for people);
    // never holds a secret or a record's values.
    const char* what() const noexcept override { return message_.c_str(); }

    bool operator==(const CloudRecordError& other) const {
        return code_ == other.code_ && serverRecord_ == other.serverRecord_;
    }

private:
    int code_;
    std::string message_;
    std::optional<CloudRecord> serverRecord_;
};

} // namespace orlune
