#include "Orlune_Vesk/App/TrayStatusLine.hpp"

namespace orlune {

namespace {

constexpr const char* kSeparator = " \u00B7 ";

std::string failureLine(const TrayStatusLine::Facts& facts) {
    const RecordingFailurePresentation& failure = *facts.failure;
    if (facts.microphoneRefused) {
        // Linux asks no permission: the microphone is missing, and the line says which part.
        if (facts.soundServerReason) {
            return std::string(TrayStatusLine::kNoSoundServer) + kSeparator +
                   *facts.soundServerReason;
        }
        return std::string(TrayStatusLine::kNoMicrophone) + kSeparator +
               TrayStatusLine::kNoMicrophoneDetail;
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
        return facts.title;
    }
    if (facts.persistenceDegraded) {
        return std::string(kDegraded) + kSeparator + kDegradedDetail;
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
    return facts.persistenceDegraded;
}

} // namespace orlune
