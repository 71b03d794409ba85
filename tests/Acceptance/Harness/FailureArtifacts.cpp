#include "tests/Acceptance/Harness/FailureArtifacts.hpp"

#include "tests/Acceptance/Harness/Accessible.hpp"
#include "tests/Acceptance/Harness/Screen.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>

namespace orlune::acceptance::failureartifacts {

namespace {

std::mutex& lock() {
    static std::mutex m;
    return m;
}

std::map<std::size_t, std::function<std::string()>>& reporters() {
    static std::map<std::size_t, std::function<std::string()>> all;
    return all;
}

std::string folderName(const testing::TestInfo* info) {
    if (info == nullptr) {
        return "outside-a-test";
    }
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name) {
        if (c == '/') {
            c = '_';
        }
    }
    return name;
}

std::filesystem::path saveAs(const std::string& name);

class Listener final : public testing::EmptyTestEventListener {
public:
    void OnTestStart(const testing::TestInfo& info) override {
        // Kept here: gtest holds its lock while it reports a result, so it cannot be asked then.
        name_ = folderName(&info);
        saved_ = false;
    }
    void OnTestPartResult(const testing::TestPartResult& result) override {
        if (!result.failed() || saved_) {
            return;
        }
        saved_ = true;
        const std::filesystem::path where = saveAs(name_);
        std::cout << "acceptance: screenshot, accessibility tree and output saved in " << where
                  << "\n";
    }

private:
    std::string name_;
    bool saved_ = false;
};

} // namespace

std::filesystem::path folder() {
    if (const char* chosen = std::getenv("ORLUNE_ACCEPTANCE_ARTIFACTS")) {
        return chosen;
    }
    return std::filesystem::path(ORLUNE_BINARY_DIR) / "Testing" / "Temporary" / "Acceptance";
}

std::size_t addReporter(std::function<std::string()> reporter) {
    static std::size_t next = 0;
    const std::lock_guard guard(lock());
    reporters().emplace(++next, std::move(reporter));
    return next;
}

void removeReporter(std::size_t handle) {
    const std::lock_guard guard(lock());
    reporters().erase(handle);
}

std::filesystem::path save() {
    return saveAs(folderName(testing::UnitTest::GetInstance()->current_test_info()));
}

namespace {

std::filesystem::path saveAs(const std::string& name) {
    const std::filesystem::path where = folder() / name;
    std::error_code ignored;
    std::filesystem::create_directories(where, ignored);
    if (!screen::saveScreenshot(where / "screen.png")) {
        std::ofstream(where / "screen.txt") << "no screenshot: the X server could not be read\n";
    }
    {
        std::ofstream tree(where / "tree.txt");
        if (!accessibilityAvailable()) {
            tree << "no accessibility bus\n";
        }
        for (const Element& app : applications()) {
            // This process's own tree is empty, and asking it would wait on itself.
            if (app.processId() == ::getpid()) {
                continue;
            }
            tree << "pid " << app.processId() << "\n" << dumpTree(app) << "\n";
        }
    }
    std::ofstream report(where / "report.txt");
    const std::lock_guard guard(lock());
    for (const auto& [handle, reporter] : reporters()) {
        report << reporter() << "\n";
    }
    return where;
}

} // namespace

void install() {
    static const bool installed = [] {
        testing::UnitTest::GetInstance()->listeners().Append(new Listener);
        return true;
    }();
    (void)installed;
}

} // namespace orlune::acceptance::failureartifacts
