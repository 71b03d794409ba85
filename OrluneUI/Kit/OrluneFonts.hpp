#pragma once

#include <QFont>
#include <QString>
#include <functional>

namespace orlune {

// The platform text style a font is relative to. Qt scales every font with the desktop's text
// scaling (the font resolution), so the style names the role and changes no size here.
enum class TextStyle {
    body,
    headline,
    subheadline,
    caption,
    caption2,
    footnote,
    title2,
};

// The kit's two families and the named fonts. Sizes are kit points: one point is one
// device-independent pixel at the standard 96 dpi, and grows with the desktop's text scaling.
// Thread-safe; the font files are registered once per process, the first time a sans or serif
// font is built.
class OrluneFonts {
public:
    static inline const QString sansFamily = QStringLiteral("Schibsted Grotesk");
    static inline const QString serifFamily = QStringLiteral("Newsreader");

    static QFont sans(double size, QFont::Weight weight, TextStyle style);
    static QFont serif(double size, QFont::Weight weight, TextStyle style);
    // The sans font for counters and times; draw it with TabularText so digits keep one width.
    static QFont sansMonospacedDigits(double size, QFont::Weight weight, TextStyle style);
    // The system monospaced face at the footnote size; needs no registration.
    static QFont mono();

    static QFont headline() { return sans(15, QFont::Bold, TextStyle::headline); }
    static QFont headlineLarge() { return sans(18, QFont::Bold, TextStyle::headline); }
    static QFont headlineSemibold() { return sans(16, QFont::DemiBold, TextStyle::headline); }
    static QFont subheadline() { return sans(15, QFont::Normal, TextStyle::subheadline); }
    static QFont body() { return sans(17, QFont::Normal, TextStyle::body); }
    static QFont caption() { return sans(13, QFont::DemiBold, TextStyle::caption); }
    static QFont caption2() { return sans(11, QFont::DemiBold, TextStyle::caption2); }
    static QFont serifTitle() { return serif(26, QFont::Medium, TextStyle::title2); }
    static QFont serifHeadline() { return serif(20, QFont::Medium, TextStyle::headline); }
    static QFont serifSubheadline() { return serif(17, QFont::Medium, TextStyle::subheadline); }
    static QFont serifSubheadlineSemibold() {
        return serif(16, QFont::DemiBold, TextStyle::subheadline);
    }
    static QFont serifBody() { return serif(17, QFont::Normal, TextStyle::body); }

    // Registers the font files once (later calls do nothing). A family whose files are missing
    // or unreadable falls back to the system sans or serif, with one log line.
    static void registerFonts();
    // Whether the family's files were registered (false before registerFonts).
    static bool isRegistered(const QString& family);
    // How many times the files were actually registered: 0 or 1.
    static int registrationCount();
};

} // namespace orlune
