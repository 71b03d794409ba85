#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace orlune::testsupport {

// Records what the private sound server plays: the null sink's monitor source, as 16 kHz mono
// float samples, from construction until stop(). Throws std::runtime_error when the server or
// the monitor cannot be opened.
class MonitorRecorder {
public:
    static constexpr int kRate = 16000;

    // `monitor` is the source to record, by default the default sink's monitor.
    explicit MonitorRecorder(std::string monitor = "@DEFAULT_MONITOR@");
    ~MonitorRecorder();
    MonitorRecorder(const MonitorRecorder&) = delete;
    MonitorRecorder& operator=(const MonitorRecorder&) = delete;

    // Ends the recording; what was recorded.
    std::vector<float> stop();
    // Samples recorded so far.
    std::size_t recorded() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A 16 kHz mono AAC file written by the tree's writer: a rising tone (a chirp from 300 Hz to
// 3 kHz), loud and never silent, that no other part of the signal resembles.
std::vector<float> writeChirpTake(const std::filesystem::path& file, double seconds);

// The best normalised correlation (-1...1) of `probe` against `signal` over every lag from 0 to
// `signal.size() - probe.size()`, and that lag in samples.
struct Correlation {
    double value = 0;
    std::size_t lag = 0;
};
Correlation bestCorrelation(const std::vector<float>& signal, const std::vector<float>& probe);

// Root mean square of the samples.
double rms(const std::vector<float>& samples);

} // namespace orlune::testsupport
