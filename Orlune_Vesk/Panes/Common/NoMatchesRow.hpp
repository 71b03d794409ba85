#pragma once

#include <QWidget>

namespace orlune {

// The line a list shows in place of its rows when a filter or search leaves nothing: "No
// matches in this view" in the body font and the tertiary text colour, at the leading edge of
// the full width, padded 22 on every side. Identifier "list.noMatches".
class NoMatchesRow final : public QWidget {
    Q_OBJECT

public:
    static constexpr const char* kText = "No matches in this view";

    explicit NoMatchesRow(QWidget* parent = nullptr);
};

} // namespace orlune
