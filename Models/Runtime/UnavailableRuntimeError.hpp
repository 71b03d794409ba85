#pragma once

#include "Core/Errors/LocalizedError.hpp"

#include <exception>
#include <optional>
#include <string>

namespace orlune {

// What a local runtime that cannot run here throws; its description is the runtime's reason.
class UnavailableRuntimeError : public std::exception, public LocalizedError {
public:
    explicit UnavailableRuntimeError(std::string reason)
        : reason_(std::move(reason)) {}
    std::optional<std::string> errorDescription() const override { return reason_; }
    const char* what() const noexcept override { return reason_.c_str(); }

private:
    std::string reason_;
};

} // namespace orlune
