#pragma once

#include "Core/Records/Dictation.hpp"

#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace orlune {

// What became of one imported file: the saved dictation, or the error that stopped it.
struct AudioFileImportOutcome {
    std::filesystem::path url;
    std::variant<Dictation, std::exception_ptr> result;
    // What the user should know of a file that imported: that it ends before the length its
    // header states ("the file ends early: its header says 60.0 s"). None otherwise.
    std::optional<std::string> notice;

    AudioFileImportOutcome(std::filesystem::path file,
                           std::variant<Dictation, std::exception_ptr> outcome)
        : url(std::move(file))
        , result(std::move(outcome)) {}

    // True exactly when the result holds a dictation.
    bool succeeded() const { return std::holds_alternative<Dictation>(result); }
    // The saved dictation; null when the file failed.
    const Dictation* dictation() const { return std::get_if<Dictation>(&result); }
    // The error; null when the file succeeded.
    std::exception_ptr error() const;
    // True when the file failed because the import was cancelled (before or while it ran).
    bool cancelled() const;
    // Why the file failed, in words the user can read (the error's own description, naming
    // the file where the error does); empty when it succeeded.
    std::string failureText() const;
};

} // namespace orlune
