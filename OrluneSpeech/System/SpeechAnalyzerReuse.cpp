/*
 * Lends analyzers out and takes them back. acquire wraps an idle or newly built one in a Lent,
 * which forwards calls and, on destruction, resets the inner analyzer and passes it to giveBack.
 * Two mutexes are involved: lock_ covers short accesses to the idle list, building_ covers a whole
 * build. lock_ may be taken while building_ is held, never the reverse.
 */
#include "OrluneSpeech/System/SpeechAnalyzerReuse.hpp"

#include <algorithm>

namespace orlune {

// The analyzer a caller holds; it goes back to the reuse when released.
class SpeechAnalyzerReuse::Lent final : public SpeechAnalyzer {
public:
    Lent(std::weak_ptr<SpeechAnalyzerReuse> owner, std::string key,
         std::unique_ptr<SpeechAnalyzer> inner)
        : owner_(std::move(owner))
        , key_(std::move(key))
        , inner_(std::move(inner)) {}

    ~Lent() override {
        // The strong reference keeps the owner alive until giveBack has returned.
        const std::shared_ptr<SpeechAnalyzerReuse> owner = owner_.lock();
        if (!owner) {
            return;
        }
        try {
            // Resetting comes first, so the idle list holds only analyzers ready for a new stream.
            if (inner_->reset()) {
                owner->giveBack(std::move(key_), std::move(inner_));
            }
        } catch (...) {
            // One that cannot be reset is dropped; the next take builds anew.
        }
    }

    std::vector<SpeechAnalyzerResult> analyze(std::span<const std::int16_t> samples) override {
        return inner_->analyze(samples);
    }
    std::vector<SpeechAnalyzerResult> finish() override { return inner_->finish(); }
    bool reset() override { return inner_->reset(); }

private:
    std::weak_ptr<SpeechAnalyzerReuse> owner_;
    std::string key_;
    std::unique_ptr<SpeechAnalyzer> inner_;
};

std::shared_ptr<SpeechAnalyzerReuse> SpeechAnalyzerReuse::make() {
    // The constructor is private, which std::make_shared cannot reach. Shared ownership is needed
    // for weak_from_this in acquire.
    return std::shared_ptr<SpeechAnalyzerReuse>(new SpeechAnalyzerReuse());
}

std::unique_ptr<SpeechAnalyzer> SpeechAnalyzerReuse::acquire(const std::string& key,
                                                             const Build& build) {
    std::unique_ptr<SpeechAnalyzer> analyzer = takeIdle(key);
    if (!analyzer) {
        // If build throws, this lock is released and the next waiting caller tries a build of its
        // own.
        const std::lock_guard one(building_);
        // The build waited for may have come back meanwhile.
        analyzer = takeIdle(key);
        if (!analyzer) {
            analyzer = build();
        }
    }
    return std::make_unique<Lent>(weak_from_this(), key, std::move(analyzer));
}

std::size_t SpeechAnalyzerReuse::idleCount() const {
    const std::lock_guard guard(lock_);
    return idle_.size();
}

std::unique_ptr<SpeechAnalyzer> SpeechAnalyzerReuse::takeIdle(const std::string& key) {
    const std::lock_guard guard(lock_);
    const auto found =
        std::find_if(idle_.begin(), idle_.end(), [&key](const Idle& i) { return i.key == key; });
    if (found == idle_.end()) {
        return nullptr;
    }
    // Moved out before the erase, which would otherwise destroy the analyzer with its entry.
    std::unique_ptr<SpeechAnalyzer> analyzer = std::move(found->analyzer);
    idle_.erase(found);
    return analyzer;
}

void SpeechAnalyzerReuse::giveBack(std::string key, std::unique_ptr<SpeechAnalyzer> analyzer) {
    // Declared outside the locked block so that a surplus analyzer is destroyed after lock_ is
    // released.
    std::unique_ptr<SpeechAnalyzer> surplus;
    {
        const std::lock_guard guard(lock_);
        // One idle analyzer per key is all a take needs; a second (two ran at once) goes.
        const bool kept =
            std::any_of(idle_.begin(), idle_.end(), [&key](const Idle& i) { return i.key == key; });
        if (kept) {
            surplus = std::move(analyzer);
        } else {
            idle_.push_back(Idle{std::move(key), std::move(analyzer)});
        }
    }
}

} // namespace orlune
