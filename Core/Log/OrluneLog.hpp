#pragma once

#include "Core/Log/Logger.hpp"

#include <string_view>

namespace orlune {

// The shared loggers, one per category, all under subsystem "dev.eriverizav.ori". Each is
// created on first use, once for the life of the process, safely from any thread; creating one
// does not create the others. Never torn down.
class OrluneLog {
public:
    static constexpr std::string_view subsystem = "dev.eriverizav.ori";

    static const Logger& audio();
    static const Logger& speech();
    static const Logger& models();
    static const Logger& dictation();
    static const Logger& cleanup();
    static const Logger& insertion();
    static const Logger& permissions();

    // Any other category ("persistence", per-component ones) through the same factory: the same
    // category always yields the same logger object.
    static const Logger& category(std::string_view name);

    // How many logger objects have been created so far (for tests of the once-only creation).
    static std::size_t createdCount();
};

} // namespace orlune
