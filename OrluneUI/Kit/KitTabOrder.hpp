#pragma once

#include <vector>

class QWidget;

namespace orlune {

// Tab in the order a view shows its controls. Qt's Tab order is the order widgets were made in,
// so a part made later (a section kept across rebuilds, a row added after a take) would be
// reached after the rest of the window. GUI thread.
class KitTabOrder {
public:
    // The controls under `root` Tab can reach, in the order of its layouts (top to bottom, as
    // shown), then those outside any layout. A radio group's members all count, whichever is
    // its stop now, so that the stop keeps its place when the choice moves.
    static std::vector<QWidget*> stops(QWidget* root);
    // Orders Tab along `chain`, one after the other.
    static void follow(const std::vector<QWidget*>& chain);
    // follow(stops(root)).
    static void followLayout(QWidget* root);
};

} // namespace orlune
