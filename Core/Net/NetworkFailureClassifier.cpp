#include "Core/Net/NetworkFailureClassifier.hpp"

#include "Core/Errors/LocalizedError.hpp"
#include "Core/Text/CaseMapping.hpp"

#include <array>
#include <string>

namespace orlune {
namespace {

// The order is the order of the checks; the codes are the URL-loading error codes for no
// internet connection, time-out, cannot connect, cannot find host, connection lost and data
// not allowed.
constexpr std::array<std::string_view, 21> kTransientFragments{
    "offline",
    "internet connection",
    "network connection",
    "network is down",
    "timed out",
    "timeout",
    "could not connect",
    "cannot connect",
    "connection lost",
    "cannot find host",
    "hostname could not be found",
    "host",
    "notconnectedtointernet",
    "networkconnectionlost",
    "datanotallowed",
    "-1009",
    "-1001",
    "-1004",
    "-1003",
    "-1005",
    "-1020",
};

} // namespace

bool NetworkFailureClassifier::isTransientNetworkFailure(std::string_view message) {
    const std::string lowered = text::lowercased(message);
    for (const auto fragment : kTransientFragments) {
        if (lowered.find(fragment) != std::string::npos) {
            return true;
        }
    }
    return false;
}

bool NetworkFailureClassifier::isTransientNetworkFailure(const std::exception& error) {
    if (const auto* localized = dynamic_cast<const LocalizedError*>(&error)) {
        if (auto description = localized->errorDescription()) {
            return isTransientNetworkFailure(std::string_view(*description));
        }
    }
    return isTransientNetworkFailure(std::string_view(error.what()));
}

bool NetworkFailureClassifier::isTransientNetworkFailure(const std::exception_ptr& error) {
    if (!error) {
        return false;
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return isTransientNetworkFailure(e);
    } catch (...) {
        return false;
    }
}

} // namespace orlune
