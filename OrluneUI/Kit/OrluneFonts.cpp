#include "OrluneUI/Kit/OrluneFonts.hpp"

#include "Core/Log/OrluneLog.hpp"
#include "OrluneUI/Kit/KitAssets.hpp"

#include <QDir>
#include <QFontDatabase>
#include <atomic>
#include <mutex>
#include <string>

namespace orlune {
namespace {

struct Registration {
    std::once_flag once;
    std::atomic<int> count{0};
    std::atomic<bool> sans{false};
    std::atomic<bool> serif{false};
};

Registration& registration() {
    static Registration r;
    return r;
}

// The per-weight files of one family; true when at least one registered under its name.
bool registerFamily(const QString& family, const QString& filePrefix) {
    const QDir dir(KitAssets::fontsDirectory());
    bool any = false;
    for (const int weight : {400, 500, 600, 700}) {
        const QString path = dir.filePath(QStringLiteral("%1-%2.woff").arg(filePrefix).arg(weight));
        const int id = QFontDatabase::addApplicationFont(path);
        if (id >= 0 && QFontDatabase::applicationFontFamilies(id).contains(family)) {
            any = true;
        }
    }
    if (!any) {
        OrluneLog::category("interface")
            .notice("Font \"" + family.toStdString() + "\" not found in " +
                    dir.path().toStdString() + "; using the system face");
    }
    return any;
}

QFont build(const QString& family, QFont::StyleHint fallback, double size, QFont::Weight weight) {
    // A family that did not register resolves through the style hint to the system face.
    QFont font(family);
    font.setStyleHint(fallback);
    // One kit point is one pixel at 96 dpi, so layouts in pixels and text agree.
    font.setPointSizeF(size * 0.75);
    font.setWeight(weight);
    return font;
}

} // namespace

void OrluneFonts::registerFonts() {
    Registration& r = registration();
    std::call_once(r.once, [&r] {
        // Newsreader first, then Schibsted Grotesk, as the bundle lists them.
        r.serif = registerFamily(serifFamily, QStringLiteral("Newsreader"));
        r.sans = registerFamily(sansFamily, QStringLiteral("SchibstedGrotesk"));
        r.count.fetch_add(1);
    });
}

bool OrluneFonts::isRegistered(const QString& family) {
    const Registration& r = registration();
    if (family == sansFamily) {
        return r.sans;
    }
    if (family == serifFamily) {
        return r.serif;
    }
    return false;
}

int OrluneFonts::registrationCount() {
    return registration().count.load();
}

QFont OrluneFonts::sans(double size, QFont::Weight weight, TextStyle) {
    registerFonts();
    return build(sansFamily, QFont::SansSerif, size, weight);
}

QFont OrluneFonts::serif(double size, QFont::Weight weight, TextStyle) {
    registerFonts();
    return build(serifFamily, QFont::Serif, size, weight);
}

QFont OrluneFonts::sansMonospacedDigits(double size, QFont::Weight weight, TextStyle style) {
    return sans(size, weight, style);
}

QFont OrluneFonts::mono() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(13 * 0.75);
    return font;
}

} // namespace orlune
