#pragma once

#include "Core/Errors/LocalizedError.hpp"

#include <exception>
#include <optional>
#include <string>

namespace orlune {

// How a model download fails besides the transport's own failures (URLError). A plain value.
class ModelDownloadError : public std::exception, public LocalizedError {
public:
    enum class Kind {
        httpStatus,
        insecureRedirect,
        tooManyRedirects,
        unreadableListing,
        noModelFiles,
        exportChanged,
        sizeMismatch,
        digestMismatch,
        writeFailed
    };

    // "The model hub answered with HTTP status <code>."
    static ModelDownloadError httpStatus(int code) {
        return {Kind::httpStatus, std::to_string(code)};
    }
    // "The model download was redirected to an address that is not secure (https)."
    static ModelDownloadError insecureRedirect() { return {Kind::insecureRedirect, {}}; }
    // "The model download was redirected too many times."
    static ModelDownloadError tooManyRedirects() { return {Kind::tooManyRedirects, {}}; }
    // "The model hub's list of files could not be read."
    static ModelDownloadError unreadableListing() { return {Kind::unreadableListing, {}}; }
    // "The model hub lists no model files for this model."
    static ModelDownloadError noModelFiles() { return {Kind::noModelFiles, {}}; }
    // "The model hub's copy of <name> is not the file this program knows (its size or digest
    // changed)."
    static ModelDownloadError exportChanged(std::string name) {
        return {Kind::exportChanged, std::move(name)};
    }
    // "The downloaded file <name> does not have the size the model hub reported."
    static ModelDownloadError sizeMismatch(std::string name) {
        return {Kind::sizeMismatch, std::move(name)};
    }
    // "The downloaded file <name> does not match the digest the model hub reported (hash
    // mismatch)."
    static ModelDownloadError digestMismatch(std::string name) {
        return {Kind::digestMismatch, std::move(name)};
    }
    // "The model file could not be saved (<reason>)."
    static ModelDownloadError writeFailed(std::string reason) {
        return {Kind::writeFailed, std::move(reason)};
    }

    Kind kind() const { return kind_; }
    std::optional<std::string> errorDescription() const override { return text_; }
    const char* what() const noexcept override { return text_.c_str(); }

private:
    ModelDownloadError(Kind kind, std::string detail);
    Kind kind_;
    std::string text_;
};

} // namespace orlune
