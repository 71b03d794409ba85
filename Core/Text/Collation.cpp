#include "Core/Text/Collation.hpp"

#include <unicode/coll.h>

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orlune::text {

namespace {

// Building a collator costs far more than a comparison, so the one for the current default
// locale is kept and rebuilt only when that locale changes. Comparing through a const
// icu::Collator is thread-safe.
std::shared_ptr<const icu::Collator> collatorForDefaultLocale() {
    static std::mutex lock;
    static std::string localeName;
    static std::shared_ptr<const icu::Collator> cached;

    // A C or POSIX process locale makes ICU's default "en_US_POSIX", whose collation is
    // code-point order ("Banana" before "apple"); that is not a localized order, so use root.
    icu::Locale locale = icu::Locale::getDefault();
    if (std::string_view(locale.getVariant()) == "POSIX" || *locale.getLanguage() == '\0') {
        locale = icu::Locale::getRoot();
    }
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
