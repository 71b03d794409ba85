#pragma once

#include <string>

namespace orlune::testsupport {

struct ShellRun {
    // The exit code, or -1 when the command did not exit normally (a signal, no shell).
    int exitCode = -1;
    std::string output;
};

// Runs `command` with /bin/sh and reads everything it writes to its standard output (add
// "2>&1" to the command for its errors too). Blocks until the command ends.
ShellRun runShell(const std::string& command);

} // namespace orlune::testsupport
