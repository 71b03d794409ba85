#include "Cleanup/Rewrite/PolishExecutionError.hpp"

namespace orlune {

PolishExecutionError::PolishExecutionError(Kind kind, std::string payload)
    : kind_(kind) {
    switch (kind) {
    case Kind::unavailable:
    case Kind::failed:
        description_ = std::move(payload);
        break;
    case Kind::timedOut:
        description_ = "The on-device polish took too long.";
        break;
    case Kind::emptyResponse:
        description_ = "The on-device polish returned empty text.";
        break;
    }
}

} // namespace orlune
