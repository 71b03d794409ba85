#pragma once

#include "Core/Async/Executor.hpp"

#include <QString>
#include <string_view>

class QWidget;

namespace orlune {

class SegmentedTrack;

// What the personalization panes build alike.
class PanePieces {
public:
    // The executor the pane's view-model operations and undo waits run on.
    static Executor& executor(const QWidget* pane);
    // Names each segment of a segmented toggle "<identifier>.<its label in lower case>".
    static void nameSegments(SegmentedTrack* track, const QString& identifier);
    // Deleted “<name>” with typographic quotation marks.
    static QString deletedMessage(std::string_view name);
};

} // namespace orlune
