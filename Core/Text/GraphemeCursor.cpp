#include "Core/Text/GraphemeCursor.hpp"

#include <stdexcept>

namespace orlune::text {

namespace {

// The root locale's rules, loaded once; each cursor clones them, which ICU allows from any
// thread.
const icu::BreakIterator& prototype() {
    static const std::unique_ptr<icu::BreakIterator> rules = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status) || !made) {
            throw std::runtime_error(std::string("character break rules: ") + u_errorName(status));
        }
        return made;
    }();
    return *rules;
}

std::ptrdiff_t boundary(int32_t b) {
    return b == icu::BreakIterator::DONE ? GraphemeCursor::done : b;
}

} // namespace

GraphemeCursor::GraphemeCursor(std::string_view utf8)
    : breaks_(prototype().clone()) {
    // An empty view may have no data pointer; ICU wants a real one.
    static constexpr char kEmpty[] = "";
    UErrorCode status = U_ZERO_ERROR;
    utext_openUTF8(&text_, utf8.empty() ? kEmpty : utf8.data(), static_cast<int64_t>(utf8.size()),
                   &status);
    if (U_SUCCESS(status) && breaks_) {
        breaks_->setText(&text_, status);
    }
    if (U_FAILURE(status) || !breaks_) {
        breaks_.reset();
        utext_close(&text_);
        throw std::runtime_error(std::string("character breaks: ") + u_errorName(status));
    }
}

GraphemeCursor::~GraphemeCursor() {
    breaks_.reset();
    utext_close(&text_);
}

std::ptrdiff_t GraphemeCursor::first() {
    return boundary(breaks_->first());
}
std::ptrdiff_t GraphemeCursor::last() {
    return boundary(breaks_->last());
}
std::ptrdiff_t GraphemeCursor::next() {
    return boundary(breaks_->next());
}
std::ptrdiff_t GraphemeCursor::previous() {
    return boundary(breaks_->previous());
}

} // namespace orlune::text
