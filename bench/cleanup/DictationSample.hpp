#pragma once

#include <string>

namespace orlune::bench {

// A dictation-like text of about `words` words: fillers, stutters, restarts, spoken numbers,
// money, times, dates, an address, self-corrections, dictionary terms and a spoken list.
std::string dictationSample(int words);

} // namespace orlune::bench
