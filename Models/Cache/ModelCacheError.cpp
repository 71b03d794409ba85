#include "Models/Cache/ModelCacheError.hpp"

namespace orlune {

ModelCacheError::ModelCacheError(Kind kind, std::string detail)
    : kind_(kind) {
    switch (kind) {
    case Kind::notInCatalogue:
        text_ = "This model is not in the catalogue of rewrite models.";
        break;
    case Kind::folderUnusable:
        text_ = "The model folder can't be used (" + detail + ").";
        break;
    case Kind::folderMissing:
        text_ = "The model folder is missing.";
        break;
    case Kind::recordMissing:
        text_ = "The model's download record is missing, so its files can't be checked.";
        break;
    case Kind::recordInvalid:
        text_ = "The model's download record is invalid.";
        break;
    case Kind::fileMissing:
        text_ = "The model file " + detail + " is missing.";
        break;
    case Kind::fileDamaged:
        text_ = "The model file " + detail + " failed its integrity check (hash mismatch).";
        break;
    }
}

} // namespace orlune
