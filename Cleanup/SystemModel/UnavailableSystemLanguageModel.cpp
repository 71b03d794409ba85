/*
 * Gives fixed answers for a machine without a model. Since availability reports false, the
 * inherited isUsable is false too, and callers that check it never reach the throwing makeSession.
 */
#include "Cleanup/SystemModel/UnavailableSystemLanguageModel.hpp"

#include <stdexcept>

namespace orlune {

SystemLanguageModel::Availability UnavailableSystemLanguageModel::availability() const {
    return Availability::unavailable(std::string(reason));
}

bool UnavailableSystemLanguageModel::supportsCurrentLocale() const {
    return false;
}

std::unique_ptr<SystemLanguageModel::Session>
UnavailableSystemLanguageModel::makeSession(std::string) const {
    throw std::logic_error("the system language model is not available");
}

} // namespace orlune
