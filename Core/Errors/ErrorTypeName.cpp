#include "Core/Errors/ErrorTypeName.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace orlune {

std::string errorTypeName(const std::exception& error) noexcept {
    try {
        const char* mangled = typeid(error).name();
        int status = 0;
        const std::unique_ptr<char, decltype(&std::free)> readable(
            abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
        if (status == 0 && readable && *readable) {
            return readable.get();
        }
        return *mangled ? std::string(mangled) : std::string("error");
    } catch (...) {
        return "error";
    }
}

} // namespace orlune
