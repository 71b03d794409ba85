#pragma once

#include "Core/Base/RawEnum.hpp"

namespace orlune {

// What dictation may do now, as one value for the interface.
enum class DictationPermission { authorized, microphoneDenied, speechDenied, undetermined };

// Which platform authorizations an engine needs.
enum class DictationPermissionRequirement { microphone, speechRecognition, microphoneAndSpeech };

// The coordinator's view of one platform authorization.
enum class AuthorizationDecision { authorized, denied, undetermined };

template <>
struct EnumTable<DictationPermission> {
    static constexpr std::array cases{
        std::pair{DictationPermission::authorized, std::string_view("authorized")},
        std::pair{DictationPermission::microphoneDenied, std::string_view("microphoneDenied")},
        std::pair{DictationPermission::speechDenied, std::string_view("speechDenied")},
        std::pair{DictationPermission::undetermined, std::string_view("undetermined")},
    };
};

} // namespace orlune
