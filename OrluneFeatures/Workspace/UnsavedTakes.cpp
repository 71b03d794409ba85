#include "OrluneFeatures/Workspace/UnsavedTakes.hpp"

#include "Core/Async/Cancellation.hpp"
#include "Core/Async/Sleep.hpp"
#include "Core/Async/SwitchTo.hpp"
#include "Core/Errors/ErrorDescription.hpp"
#include "Core/Log/OrluneLog.hpp"
#include "Core/Text/NumberFormat.hpp"

#include <stdexcept>
#include <utility>

namespace orlune {

namespace {

const Logger& log() {
    return OrluneLog::category("persistence");
}

} // namespace

std::string UnsavedTakes::Notice::text() const {
    const std::string why = reason.empty() ? std::string() : " (" + reason + ")";
    if (takes == 1) {
        return "This dictation isn\u2019t saved yet" + why +
               ". It is kept and saved as soon as the library can be written.";
    }
    return text::formatInteger(static_cast<std::int64_t>(takes)) +
           " dictations aren\u2019t saved yet" + why +
           ". They are kept and saved as soon as the library can be written.";
}

std::shared_ptr<UnsavedTakes> UnsavedTakes::make(Parts parts) {
    if (!parts.store || parts.main == nullptr) {
        throw std::invalid_argument("UnsavedTakes needs the store and the main executor");
    }
    return std::shared_ptr<UnsavedTakes>(new UnsavedTakes(std::move(parts)));
}

UnsavedTakes::UnsavedTakes(Parts parts)
    : parts_(std::move(parts)) {}

UnsavedTakes::~UnsavedTakes() {
    if (retries_) {
        retries_->cancel();
    }
}

void UnsavedTakes::saved(const Dictation& record) {
    if (parts_.transcripts) {
        parts_.transcripts->remove(record.id);
    }
    if (!waiting_.empty() && parts_.store->pendingChangeCount() == 0) {
        allWritten();
    }
}

bool UnsavedTakes::failed(const Dictation& record, const std::exception_ptr& error) {
    if (parts_.store->pendingChangeCount() == 0) {
        return false;
    }
    const std::string reason = errorDescription(error, kUnknownErrorReason);
    waiting_.insert(record.id);
    if (!parts_.persists) {
        // Kept in memory for this session, as the library's banner says.
        return true;
    }
    log().error("Saving the dictation failed; it is kept and waits to be written: " + reason);
    reason_ = reason;
    publish(Notice{waiting_.size(), reason_});
    if (!retries_ || retries_->done()) {
        retries_ = spawn(*parts_.main, retryLoop(weak_from_this()));
    }
    return true;
}

Task<void> UnsavedTakes::retryNow() {
    return retryStep(shared_from_this());
}

Task<void> UnsavedTakes::retryLoop(std::weak_ptr<UnsavedTakes> weak) {
    while (true) {
        co_await sleepFor(kRetryInterval);
        std::shared_ptr<UnsavedTakes> self = weak.lock();
        if (!self || self->waiting_.empty()) {
            co_return;
        }
        co_await retryStep(self);
        if (self->waiting_.empty()) {
            co_return;
        }
    }
}

Task<void> UnsavedTakes::retryStep(std::shared_ptr<UnsavedTakes> self) {
    if (self->waiting_.empty()) {
        co_return;
    }
    std::exception_ptr failure;
    try {
        co_await self->parts_.store->writePendingChanges();
    } catch (const Cancelled&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    co_await switchTo(*self->parts_.main);
    if (!failure && self->parts_.store->pendingChangeCount() == 0) {
        self->allWritten();
        co_return;
    }
    if (failure) {
        self->reason_ = errorDescription(failure, kUnknownErrorReason);
        if (self->parts_.persists) {
            self->publish(Notice{self->waiting_.size(), self->reason_});
        }
    }
}

void UnsavedTakes::allWritten() {
    if (parts_.transcripts) {
        for (const Uuid& take : waiting_) {
            parts_.transcripts->remove(take);
        }
    }
    if (parts_.persists) {
        log().notice(text::formatInteger(static_cast<std::int64_t>(waiting_.size())) +
                     " dictation(s) that could not be saved are saved now");
    }
    waiting_.clear();
    reason_.clear();
    // Nothing to retry: a retry that waits ends now (one that is running returns after this).
    if (retries_) {
        retries_->cancel();
        retries_.reset();
    }
    publish(std::nullopt);
}

void UnsavedTakes::publish(std::optional<Notice> notice) {
    if (notice == notice_) {
        return;
    }
    notice_ = std::move(notice);
    observation_.notify(Property::notice);
}

} // namespace orlune
