#include "Cleanup/Transforms/TextTransformer.hpp"

#include "Cleanup/Rewrite/RewriteOutputSanitizer.hpp"
#include "Cleanup/Timing/TimeoutRace.hpp"
#include "Core/Text/Normalization.hpp"
#include "Core/Text/Trimming.hpp"
#include "Core/Transforms/TransformError.hpp"
#include "Core/Transforms/TransformPrompt.hpp"

namespace orlune {

namespace {

Task<std::string> reshape(std::shared_ptr<RewriteGenerating> generator, std::string system,
                          std::string source, Duration timeout) {
    using Kind = TimeoutRace::Outcome<std::string>::Kind;
    std::string user = TransformPrompt::userMessage(source);
    TimeoutRace::Outcome<std::string> outcome = co_await TimeoutRace::firstOutcome(
        timeout, generateWith(std::move(generator), std::move(system), std::move(user), source));
    switch (outcome.kind()) {
    case Kind::value: {
        std::string cleaned = RewriteOutputSanitizer::sanitize(*outcome.value(), "");
        if (cleaned.empty() || text::canonicallyEqual(cleaned, source) ||
            cleaned.find("<text>") != std::string::npos) {
            throw TransformError::noResult();
        }
        co_return cleaned;
    }
    case Kind::failure:
        throw TransformError::failed(outcome.failureMessage());
    case Kind::timedOut:
        throw TransformError::timedOut();
    case Kind::cancelled:
        break;
    }
    throw Cancelled();
}

Task<std::string> refused() {
    throw TransformError::invalidRequest();
    co_return std::string();
}

} // namespace

TextTransformer::TextTransformer(std::shared_ptr<RewriteGenerating> generator,
                                 std::vector<std::string> vocabulary, Duration timeout)
    : generator_(std::move(generator))
    , vocabulary_(std::move(vocabulary))
    , timeout_(timeout) {}

Task<std::string> TextTransformer::run(TextTransform transform, std::string text) const {
    std::string source = text::trimmed(text);
    if (transform.output() == TextTransform::Output::image || !transform.isValid() ||
        source.empty()) {
        return refused();
    }
    return reshape(generator_, TransformPrompt::systemPrompt(transform, vocabulary_),
                   std::move(source), timeout_);
}

} // namespace orlune
