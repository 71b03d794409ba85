/*
 * Corrects a text against the dictionary and labels the result with the terms that were applied.
 * Both task-returning methods go through run, which corrects, records the terms and builds the
 * name in one pass. The record sits behind a shared pointer, so run can be const and still update
 * it, and name describes whichever run stored last.
 */
#include "Cleanup/Stages/DictionaryStage.hpp"

#include "Cleanup/Stages/ReadyText.hpp"
#include "Core/Rules/RuleText.hpp"

#include <mutex>

namespace orlune {

// The terms of the latest run, behind a lock (runs may finish on several threads).
class DictionaryStage::AppliedTerms {
public:
    void store(std::vector<std::string> terms) {
        const std::lock_guard lock(mutex_);
        terms_ = std::move(terms);
    }
    std::vector<std::string> copy() const {
        const std::lock_guard lock(mutex_);
        return terms_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> terms_;
};

DictionaryStage::DictionaryStage(const std::vector<CustomWord>& words)
    : corrector_(words)
    , terms_(trimmedTerms(words))
    , lastApplied_(std::make_shared<AppliedTerms>()) {}

std::string DictionaryStage::name() const {
    return nameFor(lastApplied_->copy());
}

Task<std::string> DictionaryStage::apply(std::string text, StylePreset style) {
    (void)style;
    return readyText(run(text).text);
}

namespace {

Task<RefinementStage::NamedText> readyNamedText(RefinementStage::NamedText named) {
    co_return named;
}

} // namespace

Task<RefinementStage::NamedText> DictionaryStage::applyNamed(std::string text, StylePreset style) {
    (void)style;
    // Takes the name from this run's own result; asking name() here could return the terms of a
    // run on another thread.
    Run done = run(text);
    return readyNamedText(RefinementStage::NamedText{std::move(done.text), std::move(done.name)});
}

DictionaryStage::Run DictionaryStage::run(std::string_view text) const {
    auto result = corrector_.apply(text);
    // Stores a copy, since result.applied is still needed for the name and is moved out only in
    // the return.
    lastApplied_->store(result.applied);
    std::string runName = nameFor(result.applied);
    return Run{std::move(result.text), std::move(result.applied), std::move(runName)};
}

std::string DictionaryStage::nameFor(const std::vector<std::string>& applied) const {
    if (!applied.empty()) {
        return "dictionary \u00bb applied: " + RuleText::joined(applied, ", ");
    }
    if (terms_.empty()) {
        return "dictionary";
    }
    std::string out = "dictionary (";
    for (std::size_t i = 0; i < terms_.size() && i < 3; ++i) {
        if (i > 0) {
            out += ", ";
        }
        out += terms_[i];
    }
    // Four terms a, b, c, d give "dictionary (a, b, c, …)"; exactly three are listed without the
    // ellipsis.
    if (terms_.size() >= 4) {
        out += ", \u2026";
    }
    return out + ")";
}

} // namespace orlune
