#pragma once

#include "Core/Records/LibraryLayout.hpp"
#include "OrluneUI/Kit/Binding.hpp"
#include "OrluneUI/Kit/SegmentedTrack.hpp"

namespace orlune {

// Chooses how the library shows its items: three icon segments (list, compact, grid) on the
// segmented track, in the platform's plain style. Identifier "library.layoutSwitcher".
class LayoutSwitcher final : public QObject {
    Q_OBJECT

public:
    struct Choice {
        LibraryLayout layout;
        const char* symbol;
        const char* label;
    };
    static const std::array<Choice, 3>& choices();

    explicit LayoutSwitcher(Binding<LibraryLayout> layout, QWidget* parent = nullptr);

    SegmentedTrack* widget() const { return track_; }
    void refresh();

private:
    Binding<LibraryLayout> layout_;
    SegmentedTrack* track_;
};

} // namespace orlune
