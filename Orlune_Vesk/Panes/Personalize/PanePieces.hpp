#pragma once

#include "Core/Async/Executor.hpp"

#include <QString>
#include <functional>
#include <string_view>

class QWidget;

namespace orlune {

class SegmentedTrack;

// What the personalization panes build alike.
class PanePieces {
public:
    // The pane's header: its title and its action button, which Ctrl+N also runs while the
    // pane shows.
    static QWidget* header(const QString& title, const QString& actionTitle,
                           std::function<void()> action, QWidget* parent);
    // The line shown where a filter or search leaves nothing.
    static QWidget* noMatchesRow(QWidget* parent);
    // The executor the pane's view-model operations and undo waits run on.
    static Executor& executor(const QWidget* pane);
    // Names each segment of a segmented toggle "<identifier>.<its label in lower case>".
    static void nameSegments(SegmentedTrack* track, const QString& identifier);
    // Deleted “<name>” with typographic quotation marks.
    static QString deletedMessage(std::string_view name);
};

} // namespace orlune
