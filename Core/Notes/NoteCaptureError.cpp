#include "Core/Notes/NoteCaptureError.hpp"

namespace orlune {
namespace {

const char* describe(NoteCaptureError::Kind kind) {
    switch (kind) {
    case NoteCaptureError::Kind::emptyDictation:
        return "I didn't catch anything to save.";
    case NoteCaptureError::Kind::storageUnavailable:
        return "Orlune Vesk couldn't open its notes storage, so the note wasn't saved.";
    }
    return "";
}

} // namespace

std::string NoteCaptureError::errorDescription() const {
    return describe(kind_);
}

const char* NoteCaptureError::what() const noexcept {
    return describe(kind_);
}

} // namespace orlune
