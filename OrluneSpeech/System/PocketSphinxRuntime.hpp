#pragma once

#include "OrluneSpeech/System/PocketSphinxModel.hpp"
#include "OrluneSpeech/System/SpeechAnalyzerReuse.hpp"
#include "OrluneSpeech/System/SystemSpeechRuntime.hpp"

#include <memory>

namespace orlune {

// The system speech engine on PocketSphinx with Debian's US-English model: available when the
// model files are present; serves "en-US" only ("en" resolves to it); nothing is downloaded, so
// missing assets are reported with the Debian package to install. Its decoders are built once
// and reused from take to take (SpeechAnalyzerReuse).
class PocketSphinxRuntime final : public SystemSpeechRuntime {
public:
    static constexpr const char* kLocale = "en-US";

    explicit PocketSphinxRuntime(PocketSphinxModel model = PocketSphinxModel::debian());

    // A shared runtime over Debian's model, for callers that were given none.
    static std::shared_ptr<const SystemSpeechRuntime> debian();

    const PocketSphinxModel& model() const { return model_; }
    // Decoders built and waiting for the next take.
    std::size_t idleAnalyzers() const { return analyzers_->idleCount(); }

    std::optional<std::string> unavailableReason() const override;
    std::optional<std::string> supportedLocale(const std::string& identifier) const override;
    bool assetsInstalled(const std::string& locale) const override;
    Task<void> ensureAssets(std::string locale) const override;
    std::unique_ptr<SpeechAnalyzer> makeAnalyzer(const std::string& locale,
                                                 bool partialResults) const override;

private:
    static Task<void> checkAssets(PocketSphinxModel model, std::string locale);

    PocketSphinxModel model_;
    std::shared_ptr<SpeechAnalyzerReuse> analyzers_ = SpeechAnalyzerReuse::make();
};

} // namespace orlune
