#include "Cleanup/RewriteModels/RewriteModelDiagnostics.hpp"

#include "Core/Text/CaseMapping.hpp"

#include <algorithm>
#include <array>
#include <string>

namespace orlune {

namespace {

constexpr std::array<std::string_view, 11> kNetworkMarkers = {
    "offline",
    "internet connection",
    "network connection",
    "timed out",
    "timeout",
    "could not connect",
    "host",
    "-1009",
    "-1001",
    "-1004",
    "notconnectedtointernet",
};

constexpr std::array<std::string_view, 15> kDamageMarkers = {
    "not found",  "no such file",  "couldn't be opened", "cannot open",
    "missing",    "hash mismatch", "integrity",          "corrupt",
    "incomplete", "unreadable",    "failed to load",     "could not load",
    "invalid",    "deserializ",    "unexpected end",
};

template <std::size_t N>
bool containsAny(const std::string& text, const std::array<std::string_view, N>& markers) {
    return std::any_of(markers.begin(), markers.end(), [&text](std::string_view marker) {
        return text.find(marker) != std::string::npos;
    });
}

} // namespace

bool RewriteModelDiagnostics::isRecoverableCacheError(std::string_view failure) {
    const std::string lowered = text::lowercased(failure);
    if (containsAny(lowered, kNetworkMarkers)) {
        return false;
    }
    return containsAny(lowered, kDamageMarkers);
}

} // namespace orlune
