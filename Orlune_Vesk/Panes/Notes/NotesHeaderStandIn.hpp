#pragma once

#include <QString>
#include <QWidget>
#include <functional>

namespace orlune {

class OrluneButton;

// Until the shared pane header lands: the title and one primary action (also Ctrl+N).
class ContentHeader final : public QWidget {
    Q_OBJECT

public:
    ContentHeader(QString title, QString actionTitle, std::function<void()> action,
                  QWidget* parent = nullptr);
    OrluneButton* actionButton() const { return button_; }

private:
    OrluneButton* button_;
};

// The line shown in place of a list that a filter or search leaves empty.
class NoMatchesRow final : public QWidget {
    Q_OBJECT

public:
    explicit NoMatchesRow(QWidget* parent = nullptr);
};

} // namespace orlune
