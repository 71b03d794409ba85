#include "OrluneSpeech/SherpaOnnx/SherpaOnnxTokenTable.hpp"

#include <charconv>
#include <fstream>
#include <set>
#include <string_view>

namespace orlune {

namespace {

constexpr std::string_view kBlanks = " \t\r\n\f\v";

std::string_view trimmed(std::string_view line) {
    const auto first = line.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return line.substr(first, line.find_last_not_of(kBlanks) - first + 1);
}

} // namespace

SherpaOnnxTokenTable SherpaOnnxTokenTable::read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw Malformed("the token table cannot be read");
    }
    SherpaOnnxTokenTable table;
    std::set<std::int64_t> seen;
    std::string raw;
    while (std::getline(in, raw)) {
        const std::string_view line = trimmed(raw);
        if (line.empty()) {
            continue;
        }
        const auto gap = line.find_first_of(kBlanks);
        std::string symbol = " ";
        std::string_view digits = line;
        if (gap != std::string_view::npos) {
            symbol = std::string(line.substr(0, gap));
            digits = trimmed(line.substr(gap));
            if (digits.find_first_of(kBlanks) != std::string_view::npos) {
                throw Malformed("a token line is not \"<symbol> <id>\"");
            }
        }
        std::int64_t id = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
        if (error != std::errc() || end != digits.data() + digits.size() || id < 0 ||
            !seen.insert(id).second) {
            throw Malformed("a token id is not a new number");
        }
        table.ids.emplace(std::move(symbol), id);
        table.largestID = std::max(table.largestID, id);
        if (seen.size() > kLimit) {
            throw Malformed("the token table is too long");
        }
    }
    return table;
}

} // namespace orlune
