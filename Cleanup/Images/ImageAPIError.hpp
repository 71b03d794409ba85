#pragma once

#include "Core/Errors/LocalizedError.hpp"

#include <exception>
#include <optional>
#include <string>

namespace orlune {

// How an image request fails; errorDescription() is the text shown to the user unchanged. The
// provider's own message inside `http` has been cleaned and has the key masked.
class ImageAPIError : public std::exception, public LocalizedError {
public:
    enum class Kind {
        notConfigured,
        http,
        contentFiltered,
        badResponse,
        tooLarge,
        timedOut,
        requestFailed,
    };

    static ImageAPIError notConfigured(std::string message) {
        return ImageAPIError(Kind::notConfigured, 0, std::move(message));
    }
    static ImageAPIError http(int status, std::optional<std::string> message) {
        return ImageAPIError(Kind::http, status, std::move(message));
    }
    static ImageAPIError contentFiltered() { return ImageAPIError(Kind::contentFiltered); }
    static ImageAPIError badResponse() { return ImageAPIError(Kind::badResponse); }
    static ImageAPIError tooLarge() { return ImageAPIError(Kind::tooLarge); }
    static ImageAPIError timedOut() { return ImageAPIError(Kind::timedOut); }
    static ImageAPIError requestFailed() { return ImageAPIError(Kind::requestFailed); }

    Kind kind() const { return kind_; }
    // The HTTP status of `http`; 0 otherwise.
    int status() const { return status_; }
    // The text of `notConfigured`, the provider's cleaned message of `http` (if any).
    const std::optional<std::string>& message() const { return message_; }

    std::optional<std::string> errorDescription() const override { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

    // The sentence for a status of an image service (401/403, 408/504, 429, 3xx, other 4xx, the
    // rest). Pure.
    static std::string imageHTTPStatusMessage(int status);

    bool operator==(const ImageAPIError& other) const {
        return kind_ == other.kind_ && status_ == other.status_ && message_ == other.message_;
    }

private:
    explicit ImageAPIError(Kind kind, int status = 0, std::optional<std::string> message = {});

    Kind kind_;
    int status_;
    std::optional<std::string> message_;
    std::string description_;
};

} // namespace orlune
