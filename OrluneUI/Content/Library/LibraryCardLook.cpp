#include "OrluneUI/Content/Library/LibraryCardLook.hpp"

#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/OrluneSpacing.hpp"

#include <QStringList>
#include <array>

namespace orlune {

LibraryCardLook LibraryCardLook::of(LibraryLayout layout) {
    // Indexed by the layout's declaration order: list, compact, grid.
    static constexpr std::array<int, 3> snippetLines{3, 1, 4};
    LibraryCardLook look;
    look.snippetLineLimit = snippetLines[static_cast<std::size_t>(layout)];
    switch (layout) {
    case LibraryLayout::list:
        look.spacing = OrluneSpacing::sm;
        look.titleFont = OrluneFonts::serifHeadline();
        look.titleLineLimit = 2;
        look.padding = OrluneSpacing::lg;
        break;
    case LibraryLayout::compact:
        look.spacing = OrluneSpacing::xxs;
        look.titleFont = OrluneFonts::serifSubheadline();
        look.titleLineLimit = 1;
        look.padding = OrluneSpacing::md;
        break;
    case LibraryLayout::grid:
        look.spacing = OrluneSpacing::xs;
        look.titleFont = OrluneFonts::serifSubheadlineSemibold();
        look.titleLineLimit = 1;
        look.spaceBeforeMeta = true;
        look.minimumContentHeight = 132;
        look.padding = OrluneSpacing::md;
        break;
    }
    return look;
}

bool LibraryCardLook::showsSnippet(const LibraryCardData& data, LibraryLayout layout) {
    return layout == LibraryLayout::list || !data.snippet.empty();
}

bool LibraryCardLook::showsPlayer(const LibraryCardData& data, LibraryLayout layout) {
    return layout == LibraryLayout::list && data.audioURL.has_value();
}

bool LibraryCardLook::showsHint(const LibraryCardData& data, LibraryLayout layout) {
    return layout == LibraryLayout::list && data.rewriteChanged;
}

QString LibraryCardLook::spokenLabel(const LibraryCardData& data) {
    QStringList parts;
    const auto add = [&parts](const std::string& part) {
        if (!part.empty()) {
            parts.push_back(QString::fromStdString(part));
        }
    };
    add(data.resolvedTitle);
    if (data.pinned) {
        parts.push_back(QStringLiteral("Pinned"));
    }
    add(data.snippet);
    add(data.meta);
    return parts.join(QStringLiteral(", "));
}

QString LibraryCardLook::hint(LibraryItemKind kind) {
    return kind == LibraryItemKind::note ? QStringLiteral("Opens note details")
                                         : QStringLiteral("Opens dictation details");
}

} // namespace orlune
