/*
 * Copies the library's text into the error when it is made, so reading it later needs no call.
 */
#include "OrluneSpeech/Moonshine/MoonshineError.hpp"

#include "OrluneSpeech/Moonshine/MoonshineLibrary.hpp"

namespace orlune {

MoonshineError::MoonshineError(std::int32_t code, std::string text)
    : code_(code)
    , text_(std::move(text)) {}

MoonshineError MoonshineError::from(MoonshineLibrary& library, std::int32_t code) {
    return MoonshineError(code, library.errorText(code));
}

} // namespace orlune
