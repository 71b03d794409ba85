#pragma once

#include <stdexcept>

namespace orlune {

// Why an audio file became no dictation, where no other error says it. Callers count it as a
// failed file.
class AudioFileImportError : public std::runtime_error {
public:
    enum class Kind {
        // The transcript was empty or white space only.
        emptyTranscript,
    };

    static AudioFileImportError emptyTranscript() {
        return AudioFileImportError(Kind::emptyTranscript);
    }

    Kind kind() const { return kind_; }

    bool operator==(const AudioFileImportError& other) const { return kind_ == other.kind_; }

private:
    explicit AudioFileImportError(Kind kind)
        : std::runtime_error("no speech was found in the file")
        , kind_(kind) {}

    Kind kind_;
};

} // namespace orlune
