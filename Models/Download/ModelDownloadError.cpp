#include "Models/Download/ModelDownloadError.hpp"

namespace orlune {

ModelDownloadError::ModelDownloadError(Kind kind, std::string detail)
    : kind_(kind) {
    switch (kind) {
    case Kind::httpStatus:
        text_ = "The model hub answered with HTTP status " + detail + ".";
        break;
    case Kind::insecureRedirect:
        text_ = "The model download was redirected to an address that is not secure (https).";
        break;
    case Kind::tooManyRedirects:
        text_ = "The model download was redirected too many times.";
        break;
    case Kind::unreadableListing:
        text_ = "The model hub's list of files could not be read.";
        break;
    case Kind::noModelFiles:
        text_ = "The model hub lists no model files for this model.";
        break;
    case Kind::exportChanged:
        text_ = "The model hub's copy of " + detail +
                " is not the file this program knows (its size or digest changed).";
        break;
    case Kind::sizeMismatch:
        text_ = "The downloaded file " + detail + " does not have the size the model hub reported.";
        break;
    case Kind::digestMismatch:
        text_ = "The downloaded file " + detail +
                " does not match the digest the model hub reported (hash mismatch).";
        break;
    case Kind::writeFailed:
        text_ = "The model file could not be saved (" + detail + ").";
        break;
    }
}

} // namespace orlune
