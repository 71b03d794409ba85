#include "OrluneSpeech/System/SystemSpeechAssetManager.hpp"

#include "Core/Errors/ErrorDescription.hpp"
#include "Core/Errors/OrluneError.hpp"
#include "Core/Text/Graphemes.hpp"
#include "Core/Text/Trimming.hpp"
#include "OrluneSpeech/System/SpeechLocaleResolver.hpp"
#include "OrluneSpeech/System/SystemSpeechRuntime.hpp"

namespace orlune {

std::shared_ptr<SystemSpeechAssetManager>
SystemSpeechAssetManager::make(std::shared_ptr<const SystemSpeechRuntime> runtime) {
    return std::shared_ptr<SystemSpeechAssetManager>(
        new SystemSpeechAssetManager(std::move(runtime)));
}

SystemSpeechAssetManager::SystemSpeechAssetManager(
    std::shared_ptr<const SystemSpeechRuntime> runtime)
    : runtime_(std::move(runtime)) {}

SystemSpeechAssetManager::State SystemSpeechAssetManager::state() const {
    std::lock_guard lock(lock_);
    return state_;
}

bool SystemSpeechAssetManager::isPreparing() const {
    std::lock_guard lock(lock_);
    return inFlight_.has_value();
}

Task<void> SystemSpeechAssetManager::prepare(std::string localeIdentifier, Observer onState) {
    return prepare(shared_from_this(), SpeechLocaleResolver::normalizedIdentifier(localeIdentifier),
                   std::move(onState));
}

Task<void> SystemSpeechAssetManager::prepare(std::shared_ptr<SystemSpeechAssetManager> self,
                                             std::string locale, Observer onState) {
    for (;;) {
        Handle<void> running;
        bool join = false;
        {
            std::lock_guard lock(self->lock_);
            if (self->inFlight_) {
                running = self->inFlight_->handle;
                join = self->inFlight_->locale == locale;
            }
            if (!self->inFlight_ || join) {
                if (onState) {
                    self->broadcaster_.add(onState);
                }
                if (!self->inFlight_) {
                    Handle<void> handle =
                        detail::spawnLinked(currentExecutor(), performPreparation(self, locale),
                                            std::stop_token(), [weak = std::weak_ptr(self)] {
                                                if (auto manager = weak.lock()) {
                                                    manager->endPreparation();
                                                }
                                            });
                    self->inFlight_ = InFlight{locale, handle};
                    running = handle;
                    join = true;
                }
            }
        }
        if (join) {
            // The new observer sees the state current when it was added.
            if (onState) {
                onState(self->state());
            }
            co_await running;
            co_return;
        }
        // Another locale is being prepared: its outcome says nothing about this one.
        try {
            co_await running;
        } catch (...) {
        }
    }
}

void SystemSpeechAssetManager::endPreparation() {
    {
        std::lock_guard lock(lock_);
        inFlight_.reset();
    }
    broadcaster_.removeAll();
}

void SystemSpeechAssetManager::publish(const State& state) {
    {
        std::lock_guard lock(lock_);
        state_ = state;
    }
    broadcaster_.publish(state);
}

Task<void>
SystemSpeechAssetManager::performPreparation(std::shared_ptr<SystemSpeechAssetManager> self,
                                             std::string locale) {
    const SystemSpeechRuntime& runtime = *self->runtime_;
    if (const auto reason = runtime.unavailableReason()) {
        self->publish(State::failed("on-device speech needs PocketSphinx: " + *reason));
        throw OrluneError::transcriberUnavailable("The system speech engine is unavailable here: " +
                                                  *reason);
    }
    const std::optional<std::string> supported = runtime.supportedLocale(locale);
    if (!supported) {
        self->publish(State::failed("locale " + locale + " isn't supported"));
        throw OrluneError::modelAssetMissing(locale);
    }
    std::exception_ptr failure;
    try {
        co_await runtime.ensureAssets(*supported);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        self->publish(State::failed(failureMessage(failure)));
        std::rethrow_exception(failure);
    }
    self->publish(State::ready());
}

bool SystemSpeechAssetManager::isInstalled(const SystemSpeechRuntime& runtime,
                                           std::string_view localeIdentifier) {
    if (runtime.unavailableReason()) {
        return false;
    }
    const auto supported =
        runtime.supportedLocale(SpeechLocaleResolver::normalizedIdentifier(localeIdentifier));
    return supported && runtime.assetsInstalled(*supported);
}

std::string SystemSpeechAssetManager::failureMessage(const std::exception_ptr& error) {
    // Anything without a text of its own gets the retry hint below.
    std::string text = text::trimmed(userFacingDescription(error, ""));
    if (text.empty()) {
        return "Download failed — tap Retry.";
    }
    if (text::graphemeCount(text) > 140) {
        return text::prefixGraphemes(text, 140) + "…";
    }
    return text;
}

} // namespace orlune
