#pragma once

#include "OrluneFeatures/HUD/HotKeyHUDStage.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace orlune {

class DictationSession;

class QuickDictationController;
class SettingsViewModel;

// Everything the hot-key HUD shows for the current take, recomputed from the quick-dictation
// controller and the settings whenever the HUD draws: the stage, the target application, the
// detail line, how to finish with the shortcut, the result and whether it can be pasted. A plain
// value; equal when every field is (stages by HotKeyHUDStage's equality).
struct HotKeyHUDContent {
    HotKeyHUDStage stage{HotKeyHUDStage::Kind::idle};
    // The application the take is delivered into, when automatic insertion was asked for.
    std::optional<std::string> target;
    std::string detail;
    // "Release <shortcut>" in hold mode, "<shortcut> again" in toggle mode.
    std::optional<std::string> finishHint;
    // The saved take's text.
    std::optional<std::string> result;
    bool canPaste = false;
    // The recording of the failed upload is kept and offered ("Send again", "Discard"); a send
    // of it runs.
    bool keptUploadOffered = false;
    bool keptUploadSending = false;

    // The content of the controller's take now. Main thread.
    static HotKeyHUDContent make(const QuickDictationController& controller,
                                 const SettingsViewModel& settings);

    // The detail line for `stage`; `microphoneName` is shown while listening ("System
    // microphone" when absent).
    static std::string detailText(const HotKeyHUDStage& stage,
                                  const QuickDictationController& controller,
                                  const SettingsViewModel& settings,
                                  const std::optional<std::string>& microphoneName);

    // What the result of a delivered take must say besides its text: it was cut short (the
    // microphone or the sound server went), it is not saved yet (the library could not be
    // written), or it was saved without its recording. None for a take with none of these.
    static std::optional<std::string> caveat(const DictationSession& session);

    // The shortcut hint for finishing a take.
    static std::string finishHintText(const SettingsViewModel& settings);

    // The first non-empty line of `text` in typographic quotes; none for an absent text or one
    // of only line breaks. Lines end at LF, VT, FF, CR, CR LF, U+0085, U+2028 and U+2029.
    static std::optional<std::string> quotedFirstLine(const std::optional<std::string>& text);

    bool operator==(const HotKeyHUDContent&) const = default;
};

} // namespace orlune
