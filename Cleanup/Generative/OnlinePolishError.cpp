#include "Cleanup/Generative/OnlinePolishError.hpp"

namespace orlune {

OnlinePolishError::OnlinePolishError(Kind kind, std::string payload)
    : kind_(kind) {
    switch (kind) {
    case Kind::requestFailed:
        description_ = std::move(payload);
        break;
    case Kind::timedOut:
        description_ = "The selected polish provider took too long to respond.";
        break;
    case Kind::emptyResponse:
        description_ = "The selected polish provider returned an empty polish.";
        break;
    }
}

} // namespace orlune
