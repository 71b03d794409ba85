#pragma once

#include "Core/Errors/LocalizedError.hpp"

#include <exception>
#include <optional>
#include <string>

namespace orlune {

// How the Azure deployment generator fails on its own account; the description is the
// user-facing text. Never holds a key.
class AzureOpenAIGeneratorError : public std::exception, public LocalizedError {
public:
    enum class Kind { requestFailed, notConfigured, invalidResponse };

    // `message` is shown as it is.
    static AzureOpenAIGeneratorError requestFailed(std::string message) {
        return {Kind::requestFailed, std::move(message)};
    }
    // "Azure OpenAI is not fully configured."
    static AzureOpenAIGeneratorError notConfigured() {
        return {Kind::notConfigured, "Azure OpenAI is not fully configured."};
    }
    // "Azure OpenAI returned an invalid response."
    static AzureOpenAIGeneratorError invalidResponse() {
        return {Kind::invalidResponse, "Azure OpenAI returned an invalid response."};
    }

    Kind kind() const { return kind_; }
    std::optional<std::string> errorDescription() const override { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

    bool operator==(const AzureOpenAIGeneratorError& other) const {
        return kind_ == other.kind_ && message_ == other.message_;
    }

private:
    AzureOpenAIGeneratorError(Kind kind, std::string message)
        : kind_(kind)
        , message_(std::move(message)) {}
    Kind kind_;
    std::string message_;
};

} // namespace orlune
