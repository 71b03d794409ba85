#include "Core/Text/Collation.hpp"

#include <unicode/coll.h>

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

namespace orlune::text {

namespace {

// Building a collator costs far more than a comparison, so the one for the current default
// locale is kept and rebuilt only when that locale changes. Comparing through a const
// icu::Collator is thread-safe.
std::shared_ptr<const icu::Collator> collatorForDefaultLocale() {
    static std::mutex lock;
    static std::string localeName;
    static std::shared_ptr<const icu::Collator> cached;

    const icu::Locale locale = icu::Locale::getDefault();
    const std::lock_guard guard(lock);
    if (cached && localeName == locale.getName()) {
        return cached;
    }
    UErrorCode status = U_ZERO_ERROR;
    std::shared_ptr<icu::Collator> made(icu::Collator::createInstance(locale, status));
    if (U_FAILURE(status) || !made) {
        throw std::runtime_error(std::string("collator: ") + u_errorName(status));
    }
    made->setStrength(icu::Collator::SECONDARY);
    cached = std::move(made);
    localeName = locale.getName();
    return cached;
}

} // namespace

int localizedCaseInsensitiveCompare(std::string_view a, std::string_view b) {
    const auto collator = collatorForDefaultLocale();
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result =
        collator->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                              icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
    if (U_FAILURE(status)) {
        throw std::runtime_error(std::string("collation: ") + u_errorName(status));
    }
    return static_cast<int>(result);
}

int codePointCompare(std::string_view a, std::string_view b) {
    // UTF-8 byte order is code-point order, and char_traits<char> compares bytes unsigned.
    const int c = a.compare(b);
    return (c > 0) - (c < 0);
}

} // namespace orlune::text
