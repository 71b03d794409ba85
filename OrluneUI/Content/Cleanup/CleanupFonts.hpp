#pragma once

#include <QFont>

namespace orlune {

// The three faces the cleanup explanation shares between its rows: built once, then kept.
struct CleanupFonts {
    CleanupFonts() = delete;

    // Stage titles and row labels: sans 14, semibold.
    static const QFont& title();
    // Stage explanations: sans 12, regular.
    static const QFont& detail();
    // Row values: sans 13, regular.
    static const QFont& value();
};

} // namespace orlune
