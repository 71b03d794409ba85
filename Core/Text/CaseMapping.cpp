#include "Core/Text/CaseMapping.hpp"

#include "Core/Text/GraphemeCursor.hpp"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>

#include <algorithm>
#include <stdexcept>

namespace orlune::text {

namespace {

// The root locale: the empty locale id.
constexpr const char* kRoot = "";

using Mapper = void (*)(const char*, uint32_t, icu::StringPiece, icu::ByteSink&, icu::Edits*,
                        UErrorCode&);

void appendMapped(Mapper map, std::string_view s, std::string& out) {
    if (s.empty()) {
        return;
    }
    icu::StringByteSink<std::string> sink(&out, static_cast<int32_t>(s.size()));
    UErrorCode status = U_ZERO_ERROR;
    map(kRoot, 0, icu::StringPiece(s.data(), static_cast<int32_t>(s.size())), sink, nullptr,
        status);
    if (U_FAILURE(status)) {
        throw std::runtime_error(std::string("case mapping: ") + u_errorName(status));
    }
}

std::string mapped(Mapper map, std::string_view s) {
    std::string out;
    appendMapped(map, s, out);
    return out;
}

std::string mappingFirst(Mapper map, std::string_view s) {
    if (s.empty()) {
        return {};
    }
    GraphemeCursor cursor(s);
    cursor.first();
    const auto split = static_cast<std::size_t>(cursor.next());
    std::string out;
    appendMapped(map, s.substr(0, split), out);
    out.append(s.substr(split));
    return out;
}

} // namespace

std::string lowercased(std::string_view s) {
    return mapped(icu::CaseMap::utf8ToLower, s);
}

std::string uppercased(std::string_view s) {
    return mapped(icu::CaseMap::utf8ToUpper, s);
}

std::string capitalizingFirst(std::string_view s) {
    return mappingFirst(icu::CaseMap::utf8ToUpper, s);
}

std::string lowercasingFirst(std::string_view s) {
    return mappingFirst(icu::CaseMap::utf8ToLower, s);
}

std::string asciiLowercased(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return out;
}

} // namespace orlune::text
