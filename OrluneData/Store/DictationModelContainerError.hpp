#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <string>

namespace orlune {

// The library database's own failures of opening; errorDescription() is the user-facing text.
class DictationModelContainerError : public std::exception {
public:
    enum class Kind {
        // No Application Support folder could be found for this user.
        applicationSupportUnavailable,
        // Mirroring to the private cloud database was asked for; this system has none.
        cloudMirroringUnavailable,
    };

    explicit DictationModelContainerError(Kind kind)
        : kind_(kind) {}
    static DictationModelContainerError applicationSupportUnavailable() {
        return DictationModelContainerError(Kind::applicationSupportUnavailable);
    }
    static DictationModelContainerError cloudMirroringUnavailable() {
        return DictationModelContainerError(Kind::cloudMirroringUnavailable);
    }

    Kind kind() const { return kind_; }
    // The user-facing text, always present.
    std::string errorDescription() const;
    const char* what() const noexcept override;

    bool operator==(const DictationModelContainerError& other) const {
        return kind_ == other.kind_;
    }

private:
    Kind kind_;
};

} // namespace orlune

template <>
struct std::hash<orlune::DictationModelContainerError> {
    std::size_t operator()(const orlune::DictationModelContainerError& e) const noexcept {
        return std::hash<int>{}(static_cast<int>(e.kind()));
    }
};
