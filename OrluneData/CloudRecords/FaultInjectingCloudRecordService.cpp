#include "OrluneData/CloudRecords/FaultInjectingCloudRecordService.hpp"

namespace orlune {

FaultInjectingCloudRecordService::FaultInjectingCloudRecordService(
    std::shared_ptr<CloudRecordService> inner)
    : inner_(std::move(inner)) {}

void FaultInjectingCloudRecordService::inject(Operation operation, Fault fault) {
    const std::lock_guard lock(mutex_);
    planned_[operation].push_back(fault);
}

int FaultInjectingCloudRecordService::calls(Operation operation) const {
    const std::lock_guard lock(mutex_);
    const auto it = calls_.find(operation);
    return it == calls_.end() ? 0 : it->second;
}

std::optional<FaultInjectingCloudRecordService::Fault>
FaultInjectingCloudRecordService::next(Operation operation) {
    const std::lock_guard lock(mutex_);
    ++calls_[operation];
    auto& queue = planned_[operation];
    if (queue.empty()) {
        return std::nullopt;
    }
    const Fault fault = queue.front();
    queue.pop_front();
    return fault;
}

void FaultInjectingCloudRecordService::throwWhole(Fault fault) {
    switch (fault) {
    case Fault::busy:
        throw CloudRecordError(CloudRecordError::zoneBusy, "injected: busy");
    case Fault::offline:
        throw CloudRecordError(CloudRecordError::networkUnavailable, "injected: offline");
    case Fault::expiredToken:
        throw CloudRecordError(CloudRecordError::changeTokenExpired, "injected: token expired");
    case Fault::zoneDeleted:
        throw CloudRecordError(CloudRecordError::userDeletedZone, "injected: zone deleted");
    case Fault::quota:
        throw CloudRecordError(CloudRecordError::quotaExceeded, "injected: quota");
    case Fault::staleTag:
    case Fault::missing:
        return;
    }
}

Task<CloudRecordService::AccountStatus> FaultInjectingCloudRecordService::accountStatus() {
    if (const auto fault = next(Operation::accountStatus)) {
        throwWhole(*fault);
    }
    co_return co_await inner_->accountStatus();
}

Task<std::string> FaultInjectingCloudRecordService::userRecordName() {
    if (const auto fault = next(Operation::userRecordName)) {
        throwWhole(*fault);
    }
    co_return co_await inner_->userRecordName();
}

Task<void> FaultInjectingCloudRecordService::saveZone(std::string zone) {
    if (const auto fault = next(Operation::saveZone)) {
        throwWhole(*fault);
    }
    co_await inner_->saveZone(std::move(zone));
}

Task<std::vector<CloudRecordService::FetchedRecord>>
FaultInjectingCloudRecordService::fetchRecords(std::string zone, std::vector<std::string> names) {
    if (const auto fault = next(Operation::fetchRecords)) {
        throwWhole(*fault);
    }
    co_return co_await inner_->fetchRecords(std::move(zone), std::move(names));
}

Task<CloudRecordService::ModifyResult>
FaultInjectingCloudRecordService::modifyRecords(std::string zone, std::vector<CloudRecord> saving,
                                                std::vector<Deletion> deleting) {
    if (const auto fault = next(Operation::modifyRecords)) {
        throwWhole(*fault);
        co_return co_await perRecord(inner_, *fault, std::move(zone), std::move(saving),
                                     std::move(deleting));
    }
    co_return co_await inner_->modifyRecords(std::move(zone), std::move(saving),
                                             std::move(deleting));
}

Task<CloudRecordService::ModifyResult>
FaultInjectingCloudRecordService::perRecord(std::shared_ptr<CloudRecordService> inner, Fault fault,
                                            std::string zone, std::vector<CloudRecord> saving,
                                            std::vector<Deletion> deleting) {
    std::vector<std::string> names;
    for (const auto& r : saving) {
        names.push_back(r.recordName);
    }
    for (const auto& d : deleting) {
        names.push_back(d.recordName);
    }
    const std::vector<FetchedRecord> current = co_await inner->fetchRecords(zone, names);
    auto answer = [&](const std::string& name) {
        std::optional<CloudRecord> server;
        for (const auto& f : current) {
            if (f.recordName == name && f.record) {
                server = f.record;
            }
        }
        if (fault == Fault::staleTag && server) {
            return CloudRecordError(CloudRecordError::serverRecordChanged, "injected: stale tag",
                                    server);
        }
        return CloudRecordError(CloudRecordError::unknownItem, "injected: missing");
    };
    ModifyResult result;
    for (const auto& r : saving) {
        result.saves.push_back({r.recordName, std::nullopt, answer(r.recordName)});
    }
    for (const auto& d : deleting) {
        result.deletions.push_back({d.recordName, answer(d.recordName)});
    }
    co_return result;
}

Task<CloudRecordService::ZoneChanges>
FaultInjectingCloudRecordService::zoneChanges(std::string zone,
                                              std::optional<std::vector<std::uint8_t>> token) {
    if (const auto fault = next(Operation::zoneChanges)) {
        throwWhole(*fault);
    }
    co_return co_await inner_->zoneChanges(std::move(zone), std::move(token));
}

} // namespace orlune
