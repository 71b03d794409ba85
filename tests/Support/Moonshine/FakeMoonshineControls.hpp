#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace orlune::testsupport {

// The test controls of the project's fake Moonshine library (FakeMoonshineLibrary.cc), reached
// through dlopen of the same file, so they act on the very library the code under test loaded.
class FakeMoonshineControls {
public:
    // The library built for the tests; ORLUNE_FAKE_MOONSHINE names it in the test areas that
    // use it. Throws std::runtime_error when it cannot be loaded.
    explicit FakeMoonshineControls(const std::filesystem::path& library);
    ~FakeMoonshineControls();
    FakeMoonshineControls(const FakeMoonshineControls&) = delete;
    FakeMoonshineControls& operator=(const FakeMoonshineControls&) = delete;

    // Forgets the script, the failures and the calls.
    void reset() const;
    void setScript(const std::string& script) const;
    // The next call of that name returns `code`.
    void fail(const std::string& call, std::int32_t code) const;
    // What was called, one entry per call ("load …", "add_audio 1600", "stop_stream", …).
    std::vector<std::string> calls() const;

private:
    void* handle_ = nullptr;
    void (*reset_)() = nullptr;
    void (*setScript_)(const char*) = nullptr;
    void (*fail_)(const char*, std::int32_t) = nullptr;
    const char* (*calls_)() = nullptr;
};

} // namespace orlune::testsupport
