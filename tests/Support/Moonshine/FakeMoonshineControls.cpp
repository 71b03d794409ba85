#include "tests/Support/Moonshine/FakeMoonshineControls.hpp"

#include <dlfcn.h>

#include <cstring>
#include <sstream>
#include <stdexcept>

namespace orlune::testsupport {

namespace {

template <class Fn>
void bind(void* handle, const char* name, Fn& out) {
    void* symbol = ::dlsym(handle, name);
    if (symbol == nullptr) {
        throw std::runtime_error(std::string("the fake Moonshine library lacks ") + name);
    }
    std::memcpy(&out, &symbol, sizeof out);
}

} // namespace

FakeMoonshineControls::FakeMoonshineControls(const std::filesystem::path& library)
    : handle_(::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (handle_ == nullptr) {
        throw std::runtime_error("cannot load the fake Moonshine library " + library.string());
    }
    bind(handle_, "fake_moonshine_reset", reset_);
    bind(handle_, "fake_moonshine_set_script", setScript_);
    bind(handle_, "fake_moonshine_fail", fail_);
    bind(handle_, "fake_moonshine_calls", calls_);
}

FakeMoonshineControls::~FakeMoonshineControls() {
    ::dlclose(handle_);
}

void FakeMoonshineControls::reset() const {
    reset_();
}

void FakeMoonshineControls::setScript(const std::string& script) const {
    setScript_(script.c_str());
}

void FakeMoonshineControls::fail(const std::string& call, std::int32_t code) const {
    fail_(call.c_str(), code);
}

std::vector<std::string> FakeMoonshineControls::calls() const {
    std::vector<std::string> out;
    std::istringstream in(calls_());
    std::string line;
    while (std::getline(in, line)) {
        out.push_back(line);
    }
    return out;
}

} // namespace orlune::testsupport
