#include "OrluneFeatures/Account/AppleAccountPhase.hpp"

namespace orlune {

std::optional<std::string> AppleAccountPhase::errorMessage() const {
    if (kind_ != Kind::failed) {
        return std::nullopt;
    }
    return message_;
}

bool AppleAccountPhase::isBusy() const {
    switch (kind_) {
    case Kind::checking:
    case Kind::authorizing:
    case Kind::signingOut:
    case Kind::deleting:
        return true;
    case Kind::idle:
    case Kind::failed:
        return false;
    }
    return false;
}

} // namespace orlune
