#include "OrluneFeatures/Workspace/LaunchFixture.hpp"

#include <cctype>

namespace orlune {

const LaunchFixture& LaunchFixture::none() {
    static const LaunchFixture empty{};
    return empty;
}

const LaunchFixture& LaunchFixture::current() {
    static const LaunchFixture fixture = none();
    return fixture;
}

bool LaunchFixture::contains(Flag flag) const {
    return flags.contains(flag) || values.contains(flag);
}

std::optional<std::string> LaunchFixture::value(Flag flag) const {
    const auto found = values.find(flag);
    if (found == values.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::string LaunchFixture::argument(Flag flag) {
    std::string raw(rawValue(flag));
    if (!raw.empty()) {
        raw[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(raw[0])));
    }
    return "-orlune" + raw;
}

std::optional<LaunchFixture::Flag> LaunchFixture::flagForArgument(std::string_view text) {
    static const std::map<std::string, Flag, std::less<>> table = [] {
        std::map<std::string, Flag, std::less<>> made;
        for (const Flag flag : allCases<Flag>()) {
            made.emplace(argument(flag), flag);
        }
        return made;
    }();
    const auto found = table.find(text);
    if (found == table.end()) {
        return std::nullopt;
    }
    return found->second;
}

bool LaunchFixture::contains(std::string_view text) const {
    const std::optional<Flag> flag = flagForArgument(text);
    return flag && contains(*flag);
}

std::optional<std::string> LaunchFixture::value(std::string_view text) const {
    const std::optional<Flag> flag = flagForArgument(text);
    if (!flag) {
        return std::nullopt;
    }
    return value(*flag);
}

std::optional<SettingsLanding> LaunchFixture::settingsLanding() const {
    SettingsLanding::Request request;
    request.contains = [this](std::string_view raw) {
        const std::optional<Flag> flag = fromRaw<Flag>(raw);
        return flag && contains(*flag);
    };
    request.settingsGroup = settingsGroup;
    request.namesAccountState = account.has_value();
    request.namesPolishingProvider = apiProvider.has_value();
    request.namesSpeechProvider = speechProvider.has_value();
    request.namesTranscriptionConnection = transcriptionConnection.has_value();
    return SettingsLanding::requested(request);
}

} // namespace orlune
