#include "Orlune_Vesk/App/TrayStatusLine.hpp"

#include "OrluneFeatures/Session/RecordingFailureMapper.hpp"

namespace orlune {

namespace {

constexpr const char* kSeparator = " \u00B7 ";

std::string failureLine(const TrayStatusLine::Facts& facts) {
    const RecordingFailurePresentation& failure = *facts.failure;
    if (facts.microphoneRefused) {
        // Linux asks no permission: the microphone is missing, and the line says which part.
        const RecordingFailurePresentation missing =
            RecordingFailureMapper::microphoneMissing(facts.soundServerReason);
        return missing.title + kSeparator + missing.message;
    }
    if (failure.message.empty()) {
        return failure.title;
    }
    return failure.title + kSeparator + failure.message;
}

} // namespace

std::string TrayStatusLine::compose(const Facts& facts) {
    if (facts.takeShown) {
        if (facts.failure) {
            return failureLine(facts);
        }
        // Every take of a session that keeps nothing says so, the first one included.
        if (facts.persistenceDegraded) {
            return facts.title + kSeparator + kDegradedTake;
        }
        if (facts.unsaved) {
            return facts.title + kSeparator + kUnsavedTake;
        }
        return facts.title;
    }
    if (facts.persistenceDegraded) {
        return std::string(kDegraded) + kSeparator + kDegradedDetail;
    }
    if (facts.unsaved) {
        return *facts.unsaved;
    }
    switch (facts.shortcut) {
    case Facts::Shortcut::failed:
        return facts.shortcutText;
    case Facts::Shortcut::registered:
        return facts.shortcutText + " to dictate";
    case Facts::Shortcut::off:
        break;
    }
    return "Shortcut off";
}

bool TrayStatusLine::warns(const Facts& facts) {
    return facts.persistenceDegraded || facts.unsaved.has_value();
}

} // namespace orlune
