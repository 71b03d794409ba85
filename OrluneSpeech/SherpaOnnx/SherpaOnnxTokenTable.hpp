#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>

namespace orlune {

// A token table read as the speech runtime reads one, so that a table it would end the process
// over is refused first: each line "<symbol> <id>" (a space or a tab between), or a lone id for
// the space symbol; the ids new, non-negative numbers. Blank lines are passed over. A plain
// value.
struct SherpaOnnxTokenTable {
    // Symbol → id, and the largest id.
    std::map<std::string, std::int64_t> ids;
    std::int64_t largestID = -1;

    // More lines than any real table has.
    static constexpr std::size_t kLimit = 1'000'000;

    class Malformed : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // Throws Malformed with why.
    static SherpaOnnxTokenTable read(const std::filesystem::path& file);

    std::int64_t count() const { return static_cast<std::int64_t>(ids.size()); }
};

} // namespace orlune
