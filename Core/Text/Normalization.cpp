#include "Core/Text/Normalization.hpp"

#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>

#include <stdexcept>

namespace orlune::text {

namespace {

const icu::Normalizer2& composer() {
    UErrorCode status = U_ZERO_ERROR;
    const auto* nfcInstance = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status) || nfcInstance == nullptr) {
        throw std::runtime_error(std::string("NFC data: ") + u_errorName(status));
    }
    return *nfcInstance;
}

} // namespace

std::string nfc(std::string_view s) {
    const auto& n = composer();
    const icu::StringPiece piece(s.data(), static_cast<int32_t>(s.size()));
    UErrorCode status = U_ZERO_ERROR;
    if (n.isNormalizedUTF8(piece, status) && U_SUCCESS(status)) {
        return std::string(s);
    }
    status = U_ZERO_ERROR;
    std::string out;
    icu::StringByteSink<std::string> sink(&out, static_cast<int32_t>(s.size()));
    n.normalizeUTF8(0, piece, sink, nullptr, status);
    if (U_FAILURE(status)) {
        throw std::runtime_error(std::string("NFC: ") + u_errorName(status));
    }
    return out;
}

bool canonicallyEqual(std::string_view a, std::string_view b) {
    return a == b || nfc(a) == nfc(b);
}

} // namespace orlune::text
