#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orlune::testsupport {

// Sets (a value) or removes (nullopt) environment variables for the life of the object and puts
// back what was there before, whatever the test did in between.
class ScopedEnvironment {
public:
    using Change = std::pair<std::string, std::optional<std::string>>;

    explicit ScopedEnvironment(const std::vector<Change>& changes);
    // Changes nothing now and puts `names` back as they are now, for a test that sets them on
    // its way.
    static ScopedEnvironment restoring(const std::vector<std::string>& names);
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment();

private:
    std::vector<Change> saved_;
};

} // namespace orlune::testsupport
