#pragma once

#include "Cleanup/Providers/PolishingProvider.hpp"

#include <exception>
#include <string>

namespace orlune {

// What a chat-completion request that got no HTTP answer raises instead of the transport's
// error: Cancelled when the error is a cancellation or the running task is cancelled, else
// PolishingAPIError::requestFailed with one sentence for time-outs, lost connections and TLS
// failures, and "<provider> could not be reached. Check the endpoint and server." for the rest.
// Never throws; call it inside the task that sent the request.
std::exception_ptr polishingTransportError(const std::exception_ptr& error,
                                           PolishingProvider provider);

// The sentence for an HTTP status outside 200...299, ending in " (HTTP <status>)". The response
// body never enters it. Pure.
std::string polishingHTTPStatusMessage(int status, PolishingProvider provider);

} // namespace orlune
