#include "OrluneUI/Kit/LayoutSwitcher.hpp"

#include "OrluneUI/Kit/KitAccessibility.hpp"

namespace orlune {
namespace {
std::size_t indexOf(LibraryLayout layout) {
    const auto& c = LayoutSwitcher::choices();
    for (std::size_t i = 0; i < c.size(); ++i) {
        if (c[i].layout == layout) {
            return i;
        }
    }
    return 0;
}
} // namespace

const std::array<LayoutSwitcher::Choice, 3>& LayoutSwitcher::choices() {
    static const std::array<Choice, 3> c{{
        {LibraryLayout::list, "list.bullet", "List layout"},
        {LibraryLayout::compact, "rectangle.compress.vertical", "Compact layout"},
        {LibraryLayout::grid, "square.grid.2x2", "Grid layout"},
    }};
    return c;
}

LayoutSwitcher::LayoutSwitcher(Binding<LibraryLayout> layout, QWidget* parent)
    : QObject(parent)
    , layout_(std::move(layout)) {
    std::vector<SegmentedTrack::Segment> segments;
    for (const Choice& c : choices()) {
        segments.push_back({{}, std::string(c.symbol), QString::fromUtf8(c.label)});
    }
    track_ = new SegmentedTrack(
        std::move(segments), indexOf(layout_.get()), SegmentedTrack::Feel::plain,
        [this](std::size_t i) {
            const LibraryLayout chosen = choices()[i].layout;
            if (layout_.get() == chosen) {
                return;
            }
            layout_.set(chosen);
            track_->setSelected(i, true);
        },
        parent);
    setParent(track_);
    KitAccessibility::setRole(track_, QAccessible::Grouping);
    KitAccessibility::setIdentifier(track_, QStringLiteral("library.layoutSwitcher"));
}

void LayoutSwitcher::refresh() {
    track_->setSelected(indexOf(layout_.get()), false);
}

} // namespace orlune
