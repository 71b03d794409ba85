#pragma once

#include <cstdint>
#include <string>

namespace orlune {

// A byte count as a file-size text in decimal units (powers of 1000), independent of the user's
// locale: "Zero KB", "1 byte", "999 bytes", "12 KB", "269.1 MB", "800 MB", "1.25 GB". Kilobytes
// show no decimals, megabytes one and larger units two, without trailing zeros. Negative counts
// keep their sign.
std::string byteCountFileText(std::int64_t bytes);

} // namespace orlune
