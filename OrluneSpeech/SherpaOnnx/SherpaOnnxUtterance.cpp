#include "OrluneSpeech/SherpaOnnx/SherpaOnnxUtterance.hpp"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace orlune {

namespace {

// Where to cut a full segment: the middle of its quietest window (by energy) among those,
// half a window apart, that lie in its last kCutSearch samples.
std::size_t cutPoint(std::span<const float> segment) {
    constexpr std::size_t window = SherpaOnnxUtterance::kQuietWindow;
    const std::size_t from = segment.size() - SherpaOnnxUtterance::kCutSearch;
    std::size_t best = segment.size();
    double quietest = std::numeric_limits<double>::infinity();
    for (std::size_t at = from; at + window <= segment.size(); at += window / 2) {
        double energy = 0;
        for (std::size_t i = at; i < at + window; ++i) {
            energy += static_cast<double>(segment[i]) * segment[i];
        }
        if (energy < quietest) {
            quietest = energy;
            best = at + window / 2;
        }
    }
    return best;
}

} // namespace

SherpaOnnxUtterance::SherpaOnnxUtterance(Decode decode, Clock clock)
    : decode_(std::move(decode))
    , clock_(std::move(clock)) {
    if (!decode_ || !clock_) {
        throw std::invalid_argument("SherpaOnnxUtterance needs a decoder and a clock");
    }
}

std::string SherpaOnnxUtterance::timedDecode(std::span<const float> samples) {
    const auto started = clock_();
    std::string text = decode_(samples);
    const double seconds = std::chrono::duration<double>(clock_() - started).count();
    // Three times the audio the decoding took, and never less than the least step.
    const double step = 3.0 * seconds * static_cast<double>(kSampleRate);
    partialStep_ = std::max(kPartialStep, static_cast<std::size_t>(std::min(step, 1e12)));
    return text;
}

void SherpaOnnxUtterance::cutFullSegments() {
    while (open_.size() >= kMaximumSegment) {
        const std::size_t cut = cutPoint(std::span<const float>(open_).first(kMaximumSegment));
        finished_.push_back(timedDecode(std::span<const float>(open_).first(cut)));
        open_.erase(open_.begin(), open_.begin() + static_cast<std::ptrdiff_t>(cut));
        partial_.clear();
    }
}

void SherpaOnnxUtterance::append(std::span<const float> samples) {
    open_.insert(open_.end(), samples.begin(), samples.end());
    sincePartial_ += samples.size();
    cutFullSegments();
}

bool SherpaOnnxUtterance::decodePartial() {
    if (open_.empty() || sincePartial_ < partialStep_) {
        return false;
    }
    sincePartial_ = 0;
    partial_ = timedDecode(open_);
    return true;
}

void SherpaOnnxUtterance::finish() {
    if (!open_.empty()) {
        finished_.push_back(decode_(open_));
        open_.clear();
    }
    partial_.clear();
    sincePartial_ = 0;
}

void SherpaOnnxUtterance::reset() {
    finished_.clear();
    open_.clear();
    partial_.clear();
    sincePartial_ = 0;
    partialStep_ = kPartialStep;
}

std::vector<SherpaOnnxUtterance::Segment> SherpaOnnxUtterance::segments() const {
    std::vector<Segment> all;
    for (const std::string& text : finished_) {
        all.push_back({text, true});
    }
    if (!partial_.empty()) {
        all.push_back({partial_, false});
    }
    return all;
}

std::string SherpaOnnxUtterance::text() const {
    std::string joined;
    for (const Segment& segment : segments()) {
        if (segment.text.empty()) {
            continue;
        }
        if (!joined.empty()) {
            joined += ' ';
        }
        joined += segment.text;
    }
    return joined;
}

} // namespace orlune
