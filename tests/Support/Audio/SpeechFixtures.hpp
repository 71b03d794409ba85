#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace orlune::testsupport {

// Speech and tone fixtures made with espeak-ng and sox, for capture and recognition tests.
class SpeechFixtures {
public:
    SpeechFixtures() = delete;

    // Debian's pocketsphinx-testdata: a person saying "go forward ten meters", raw 16 kHz mono
    // 16-bit.
    static inline const std::filesystem::path kGoForward =
        "/usr/share/pocketsphinx/test/data/goforward.raw";

    // Runs a program with arguments (no shell); its exit status, or -1 when it cannot start.
    static int run(const std::vector<std::string>& argv);

    // Speaks `text` with espeak-ng into a WAV file at `rate` Hz with `channels` channels,
    // padded with silence to `seconds` when given (> 0). Throws std::runtime_error on failure.
    static void speechWav(const std::string& text, const std::filesystem::path& wav, int rate,
                          int channels, double seconds = 0);

    // Converts any audio file sox reads into raw signed 16-bit little-endian PCM.
    static void rawPcm(const std::filesystem::path& input, const std::filesystem::path& raw,
                       int rate, int channels);

    // A new private (0700) scratch folder under $TMPDIR or /tmp.
    static std::filesystem::path scratchFolder(const std::string& name);
};

} // namespace orlune::testsupport
