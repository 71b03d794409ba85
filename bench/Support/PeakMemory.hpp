#pragma once

#include <fstream>
#include <string>

namespace orlune::bench {

// The process's resident memory from the kernel: the high-water mark since the last reset, and
// the current figure.
class PeakMemory {
public:
    // Starts a new high-water mark at the current resident size.
    static void reset() { std::ofstream("/proc/self/clear_refs") << "5"; }
    static double megabytes() { return field("VmHWM:"); }
    static double currentMegabytes() { return field("VmRSS:"); }

private:
    static double field(const std::string& name) {
        std::ifstream status("/proc/self/status");
        std::string key;
        while (status >> key) {
            if (key == name) {
                double kilobytes = 0;
                status >> kilobytes;
                return kilobytes / 1024.0;
            }
            status.ignore(4096, '\n');
        }
        return 0;
    }
};

} // namespace orlune::bench
