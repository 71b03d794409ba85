#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <string>

namespace orlune {

// How capturing a spoken take as a note fails; errorDescription() is the user-facing text.
class NoteCaptureError : public std::exception {
public:
    enum class Kind {
        // The take held no words to save.
        emptyDictation,
        // The persistent library could not be opened, so nothing can be kept.
        storageUnavailable,
    };

    explicit NoteCaptureError(Kind kind)
        : kind_(kind) {}
    static NoteCaptureError emptyDictation() { return NoteCaptureError(Kind::emptyDictation); }
    static NoteCaptureError storageUnavailable() {
        return NoteCaptureError(Kind::storageUnavailable);
    }

    Kind kind() const { return kind_; }
    // The user-facing text, always present.
    std::string errorDescription() const;
    std::string userMessage() const { return errorDescription(); }
    const char* what() const noexcept override;

    bool operator==(const NoteCaptureError& other) const { return kind_ == other.kind_; }

private:
    Kind kind_;
};

} // namespace orlune

template <>
struct std::hash<orlune::NoteCaptureError> {
    std::size_t operator()(const orlune::NoteCaptureError& e) const noexcept {
        return std::hash<int>{}(static_cast<int>(e.kind()));
    }
};
