#pragma once

#include "Core/Async/Task.hpp"
#include "OrluneSpeech/System/SpeechAnalyzer.hpp"

#include <memory>
#include <optional>
#include <string>

namespace orlune {

// The recogniser behind the system speech engine: whether it can run here, which locales it
// serves, whether their model files are installed, and analyzers for takes and files.
// Thread-safe: every member may be called from any thread.
class SystemSpeechRuntime {
public:
    virtual ~SystemSpeechRuntime() = default;

    // None when the engine can run here; otherwise why not, in words a user can act on.
    virtual std::optional<std::string> unavailableReason() const = 0;
    // The supported locale equivalent to a normalized identifier, or none.
    virtual std::optional<std::string> supportedLocale(const std::string& identifier) const = 0;
    // True when nothing must be installed for the supported locale `locale`. Never throws.
    virtual bool assetsInstalled(const std::string& locale) const = 0;
    // Returns once the assets of `locale` are installed. Throws OrluneError (with a text that
    // names what to install) when they are not and cannot be installed from here.
    virtual Task<void> ensureAssets(std::string locale) const = 0;
    // A new analyzer for `locale`; `partialResults` asks for volatile results. Throws
    // OrluneError::transcriberUnavailable when the recogniser cannot start.
    virtual std::unique_ptr<SpeechAnalyzer> makeAnalyzer(const std::string& locale,
                                                         bool partialResults) const = 0;
};

} // namespace orlune
