#include "OrluneData/Store/DictationModelContainerError.hpp"

namespace orlune {

const char* DictationModelContainerError::what() const noexcept {
    switch (kind_) {
    case Kind::applicationSupportUnavailable:
        return "Application Support is unavailable, so the persistent data store cannot be "
               "created.";
    case Kind::cloudMirroringUnavailable:
        return "Cloud mirroring of the data store is unavailable on this system.";
    }
    return "";
}

std::string DictationModelContainerError::errorDescription() const {
    return what();
}

} // namespace orlune
