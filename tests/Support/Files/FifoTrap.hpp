#pragma once

#include <filesystem>
#include <functional>

namespace orlune::testsupport {

// A FIFO made at `path` (in place of a file a reader expects) and a check that `read` returns
// without a writer ever opening it. A reader that blocks on the FIFO is freed after a generous
// wait by opening and closing the write end, so a fault fails the test instead of hanging it.
class FifoTrap {
public:
    explicit FifoTrap(std::filesystem::path path);

    const std::filesystem::path& path() const { return path_; }
    // Runs `read` on a thread of its own; true when it returned by itself.
    bool returnsWithoutAWriter(const std::function<void()>& read) const;

private:
    std::filesystem::path path_;
};

} // namespace orlune::testsupport
