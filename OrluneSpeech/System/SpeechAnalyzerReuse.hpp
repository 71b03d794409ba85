#pragma once

#include "OrluneSpeech/System/SpeechAnalyzer.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orlune {

// Keeps the analyzers a runtime built, so that each is built once and serves take after take: a
// recogniser costs a large model load (about half a second of CPU and tens of MB for
// PocketSphinx), which a take should not pay again, and abandoned takes must not pile up
// builds. `acquire` hands out an idle analyzer of the key, reset, or builds one; builds run one
// at a time, and a caller that waited for another's build takes that analyzer when it came
// back meanwhile. The analyzer handed out returns itself when it goes, if it can be reset.
// Thread-safe; analyzers handed out may outlive it (they are then simply destroyed).
class SpeechAnalyzerReuse : public std::enable_shared_from_this<SpeechAnalyzerReuse> {
public:
    using Build = std::function<std::unique_ptr<SpeechAnalyzer>()>;

    static std::shared_ptr<SpeechAnalyzerReuse> make();

    // An analyzer of `key` (what it was built for: locale, partial results), ready for a new
    // stream. Throws what `build` throws.
    std::unique_ptr<SpeechAnalyzer> acquire(const std::string& key, const Build& build);

    // How many analyzers wait idle.
    std::size_t idleCount() const;

private:
    struct Idle {
        std::string key;
        std::unique_ptr<SpeechAnalyzer> analyzer;
    };
    class Lent;

    SpeechAnalyzerReuse() = default;
    std::unique_ptr<SpeechAnalyzer> takeIdle(const std::string& key);
    void giveBack(std::string key, std::unique_ptr<SpeechAnalyzer> analyzer);

    mutable std::mutex lock_;
    std::vector<Idle> idle_;
    // Held for the length of a build.
    std::mutex building_;
};

} // namespace orlune
