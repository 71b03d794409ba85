#include "Cleanup/Images/ImageAPIError.hpp"

namespace orlune {

ImageAPIError::ImageAPIError(Kind kind, int status, std::optional<std::string> message)
    : kind_(kind)
    , status_(status)
    , message_(std::move(message)) {
    switch (kind_) {
    case Kind::notConfigured:
        description_ = message_.value_or("");
        break;
    case Kind::http:
        description_ = imageHTTPStatusMessage(status_);
        if (message_) {
            description_ += " Provider said: " + *message_;
        }
        description_ += " (HTTP " + std::to_string(status_) + ")";
        break;
    case Kind::contentFiltered:
        description_ = "The image provider blocked this request for safety. Try different text.";
        break;
    case Kind::badResponse:
        description_ =
            "The image provider did not return a usable PNG or JPEG. Nothing was changed.";
        break;
    case Kind::tooLarge:
        description_ = "The image exceeds the 12 MB safety limit. Try a simpler diagram.";
        break;
    case Kind::timedOut:
        description_ = "Image generation took too long. Try again.";
        break;
    case Kind::requestFailed:
        description_ = "The image provider is unreachable or rejected the request. Check your "
                       "settings and connection.";
        break;
    }
}

std::string ImageAPIError::imageHTTPStatusMessage(int status) {
    if (status == 401 || status == 403) {
        return "The image provider refused access. Check your API key and model permissions in "
               "Settings.";
    }
    if (status == 408 || status == 504) {
        return "Image generation took too long. Try again.";
    }
    if (status == 429) {
        return "The image provider is busy or your quota is exhausted. Check your quota, then "
               "try again.";
    }
    if (status >= 300 && status <= 399) {
        return "The image endpoint redirected the request. Enter its final address in Settings.";
    }
    if (status >= 400 && status <= 499) {
        return "The image provider rejected the request.";
    }
    return "The image provider had a problem. Try again shortly.";
}

} // namespace orlune
