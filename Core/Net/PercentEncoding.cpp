#include "Core/Net/PercentEncoding.hpp"

namespace orlune {
namespace {

bool isUnreserved(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

std::string encoded(std::string_view text, std::string_view alsoAllowed) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (isUnreserved(c) || alsoAllowed.find(c) != std::string_view::npos) {
            out.push_back(c);
            continue;
        }
        const auto byte = static_cast<unsigned char>(c);
        out.push_back('%');
        out.push_back(kHex[byte >> 4]);
        out.push_back(kHex[byte & 0x0F]);
    }
    return out;
}

} // namespace

std::string percentEncodedPathSegment(std::string_view text) {
    return encoded(text, "!$&'()*+,;=:@");
}

std::string percentEncodedQueryValue(std::string_view text) {
    return encoded(text, "!$'()*,;:@/?");
}

} // namespace orlune
