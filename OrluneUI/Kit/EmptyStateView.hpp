#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>

namespace orlune {

class OrluneButton;

// The placeholder of an empty list or pane: a symbol in a tinted disc, a headline, a message
// and, when both a title and an action are given, one secondary button. Spans the offered
// width; a container whose headline, message and button are separate elements.
class EmptyStateView final : public QWidget {
    Q_OBJECT

public:
    EmptyStateView(std::string icon, QString headline, QString message,
                   std::optional<QString> ctaTitle, std::function<void()> action,
                   QWidget* parent = nullptr);

    // The call-to-action button, or null.
    OrluneButton* button() const { return button_; }

private:
    OrluneButton* button_ = nullptr;
};

} // namespace orlune
