#pragma once

#include "Core/Errors/LocalizedError.hpp"

#include <exception>
#include <optional>
#include <string>

namespace orlune {

// Why a model folder cannot be used as it is. The texts of a missing or damaged file name it as
// such, so the manager repairs the folder by downloading it again. A plain value.
class ModelCacheError : public std::exception, public LocalizedError {
public:
    enum class Kind {
        notInCatalogue,
        folderUnusable,
        folderMissing,
        recordMissing,
        recordInvalid,
        fileMissing,
        fileDamaged
    };

    // "This model is not in the catalogue of rewrite models."
    static ModelCacheError notInCatalogue() { return {Kind::notInCatalogue, {}}; }
    // "The model folder can't be used (<reason>)."
    static ModelCacheError folderUnusable(std::string reason) {
        return {Kind::folderUnusable, std::move(reason)};
    }
    // "The model folder is missing."
    static ModelCacheError folderMissing() { return {Kind::folderMissing, {}}; }
    // "The model's download record is missing, so its files can't be checked."
    static ModelCacheError recordMissing() { return {Kind::recordMissing, {}}; }
    // "The model's download record is invalid."
    static ModelCacheError recordInvalid() { return {Kind::recordInvalid, {}}; }
    // "The model file <name> is missing."
    static ModelCacheError fileMissing(std::string name) {
        return {Kind::fileMissing, std::move(name)};
    }
    // "The model file <name> failed its integrity check (hash mismatch)."
    static ModelCacheError fileDamaged(std::string name) {
        return {Kind::fileDamaged, std::move(name)};
    }

    Kind kind() const { return kind_; }
    std::optional<std::string> errorDescription() const override { return text_; }
    const char* what() const noexcept override { return text_.c_str(); }

private:
    ModelCacheError(Kind kind, std::string detail);
    Kind kind_;
    std::string text_;
};

} // namespace orlune
