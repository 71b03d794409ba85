#include "tests/Support/Process/ScopedEnvironment.hpp"

#include <cstdlib>

namespace orlune::testsupport {

namespace {

void apply(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name.c_str());
    }
}

} // namespace

ScopedEnvironment::ScopedEnvironment(const std::vector<Change>& changes) {
    for (const auto& [name, value] : changes) {
        const char* previous = std::getenv(name.c_str());
        saved_.emplace_back(name, previous ? std::optional<std::string>(previous) : std::nullopt);
        apply(name, value);
    }
}

ScopedEnvironment ScopedEnvironment::restoring(const std::vector<std::string>& names) {
    std::vector<Change> unchanged;
    for (const std::string& name : names) {
        const char* value = std::getenv(name.c_str());
        unchanged.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    return ScopedEnvironment(unchanged);
}

ScopedEnvironment::~ScopedEnvironment() {
    // Backwards, so that a name changed twice ends as it was first.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        apply(it->first, it->second);
    }
}

} // namespace orlune::testsupport
