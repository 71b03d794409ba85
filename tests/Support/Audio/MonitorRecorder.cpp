#include "tests/Support/Audio/MonitorRecorder.hpp"

#include "OrluneSpeech/Audio/AacFileWriter.hpp"
#include "OrluneSpeech/Audio/PCMBuffer.hpp"
#include "OrluneSpeech/Audio/PulseConnection.hpp"

#include <cmath>
#include <cstring>
#include <mutex>
#include <numbers>
#include <stdexcept>

namespace orlune::testsupport {

struct MonitorRecorder::Impl {
    PulseConnection connection{"Orlune test monitor"};
    pa_stream* stream = nullptr;
    mutable std::mutex lock;
    std::vector<float> samples;

    ~Impl() { release(); }

    void release() {
        if (stream == nullptr) {
            return;
        }
        PulseConnection::Lock locked(connection);
        pa_stream_set_read_callback(stream, nullptr, nullptr);
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
        stream = nullptr;
    }

    void read(pa_stream* s) {
        while (pa_stream_readable_size(s) > 0) {
            const void* data = nullptr;
            std::size_t bytes = 0;
            if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0) {
                return;
            }
            const std::size_t count = bytes / sizeof(float);
            std::lock_guard guard(lock);
            const std::size_t at = samples.size();
            // A hole in the stream (data == nullptr) was silence.
            samples.resize(at + count, 0.0f);
            if (data != nullptr) {
                std::memcpy(samples.data() + at, data, count * sizeof(float));
            }
            pa_stream_drop(s);
        }
    }
};

MonitorRecorder::MonitorRecorder(std::string monitor)
    : impl_(std::make_unique<Impl>()) {
    if (!impl_->connection.connect()) {
        throw std::runtime_error("monitor: " + impl_->connection.error());
    }
    PulseConnection::Lock locked(impl_->connection);
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, kRate, 1};
    impl_->stream = pa_stream_new(impl_->connection.context(), "monitor", &spec, nullptr);
    if (impl_->stream == nullptr) {
        throw std::runtime_error("monitor: no stream");
    }
    Impl* self = impl_.get();
    pa_stream_set_state_callback(
        impl_->stream, [](pa_stream*, void* s) { static_cast<Impl*>(s)->connection.signal(); },
        self);
    pa_stream_set_read_callback(
        impl_->stream, [](pa_stream* s, std::size_t, void* i) { static_cast<Impl*>(i)->read(s); },
        self);
    pa_buffer_attr attributes;
    std::memset(&attributes, 0xff, sizeof attributes);
    attributes.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(20000, &spec));
    if (pa_stream_connect_record(impl_->stream, monitor.c_str(), &attributes,
                                 PA_STREAM_ADJUST_LATENCY) < 0) {
        throw std::runtime_error("monitor: cannot record " + monitor);
    }
    while (pa_stream_get_state(impl_->stream) != PA_STREAM_READY) {
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(impl_->stream))) {
            throw std::runtime_error("monitor: the stream failed");
        }
        impl_->connection.wait();
    }
}

MonitorRecorder::~MonitorRecorder() = default;

std::vector<float> MonitorRecorder::stop() {
    impl_->release();
    std::lock_guard guard(impl_->lock);
    return impl_->samples;
}

std::size_t MonitorRecorder::recorded() const {
    std::lock_guard guard(impl_->lock);
    return impl_->samples.size();
}

std::vector<float> writeChirpTake(const std::filesystem::path& file, double seconds) {
    const AudioFormat format = AacFileWriter::processingFormat();
    const auto frames = static_cast<std::uint32_t>(seconds * 16000);
    std::optional<PCMBuffer> buffer = PCMBuffer::make(format, frames);
    if (!buffer) {
        throw std::runtime_error("chirp: no buffer");
    }
    std::vector<float> samples(frames);
    // The phase of a linear sweep: 2π (f0 t + (f1 - f0) t² / 2T).
    const double f0 = 300;
    const double f1 = 3000;
    for (std::uint32_t i = 0; i < frames; ++i) {
        const double t = i / 16000.0;
        const double phase = 2 * std::numbers::pi * (f0 * t + (f1 - f0) * t * t / (2 * seconds));
        samples[i] = static_cast<float>(0.5 * std::sin(phase));
    }
    std::memcpy(buffer->floatChannel(0).data(), samples.data(), frames * sizeof(float));
    buffer->setFrameLength(frames);
    AacFileWriter writer(file);
    writer.write(*buffer);
    writer.close();
    return samples;
}

Correlation bestCorrelation(const std::vector<float>& signal, const std::vector<float>& probe) {
    Correlation best;
    if (probe.empty() || signal.size() < probe.size()) {
        return best;
    }
    double probeEnergy = 0;
    for (const float p : probe) {
        probeEnergy += static_cast<double>(p) * p;
    }
    for (std::size_t lag = 0; lag + probe.size() <= signal.size(); ++lag) {
        double dot = 0;
        double energy = 0;
        for (std::size_t i = 0; i < probe.size(); ++i) {
            const double s = signal[lag + i];
            dot += s * probe[i];
            energy += s * s;
        }
        if (energy > 0 && probeEnergy > 0) {
            const double value = dot / std::sqrt(energy * probeEnergy);
            if (value > best.value) {
                best = {value, lag};
            }
        }
    }
    return best;
}

double rms(const std::vector<float>& samples) {
    if (samples.empty()) {
        return 0;
    }
    double sum = 0;
    for (const float s : samples) {
        sum += static_cast<double>(s) * s;
    }
    return std::sqrt(sum / static_cast<double>(samples.size()));
}

} // namespace orlune::testsupport
