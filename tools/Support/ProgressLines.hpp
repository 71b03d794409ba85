#pragma once

#include "Core/Text/NumberFormat.hpp"

#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>

namespace orlune::tools {

// The progress a tool prints while an engine works through a long file: a line on standard
// error at every tenth of the file ("Transcribed 60 of 300 s (20%)"), or every minute of audio
// when its length is unknown. Reports may come from any thread.
class ProgressLines {
public:
    // A new file of `totalSeconds` (0 when unknown).
    void begin(double totalSeconds) {
        const std::lock_guard guard(lock_);
        total_ = totalSeconds;
        shown_ = 0;
    }

    // The engine has come `seconds` into the file.
    void report(double seconds) {
        std::string line;
        {
            const std::lock_guard guard(lock_);
            const double step = total_ > 0 ? total_ / 10 : 60;
            const double reached = std::floor(seconds / step) * step;
            if (reached <= shown_ || (total_ > 0 && seconds >= total_)) {
                return;
            }
            shown_ = reached;
            line = "Transcribed " + text::formatFixed(seconds, 0) +
                   (total_ > 0 ? " of " + text::formatFixed(total_, 0) + " s (" +
                                     text::formatFixed(100 * seconds / total_, 0) + "%)"
                               : std::string(" s"));
        }
        line += "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
    }

private:
    std::mutex lock_;
    double total_ = 0;
    double shown_ = 0;
};

} // namespace orlune::tools
