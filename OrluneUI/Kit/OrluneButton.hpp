#pragma once

#include "OrluneUI/Kit/KitButton.hpp"

#include <optional>
#include <string>

namespace orlune {

enum class OrluneButtonKind {
    primary,
    confirm,
    secondary,
    destructive,
};

// The kit's standard text button: a rounded fill with an optional leading symbol, coloured by
// its kind, at least 54 points high, hugging its label or taking the offered width. While
// loading it shows a spinner instead of its label, ignores clicks and reads "Loading".
class OrluneButton final : public KitButton {
    Q_OBJECT

public:
    struct Colors {
        KitColor fill;
        KitColor title;
        std::optional<KitColor> border;
        bool operator==(const Colors&) const = default;
    };
    static Colors colors(OrluneButtonKind kind);

    OrluneButton(QString title, std::optional<std::string> systemImage, OrluneButtonKind kind,
                 bool isLoading, bool expands, std::function<void()> action,
                 QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintButton(QPainter& painter, const QRectF& rect) override;

private:
    QString title_;
    std::optional<std::string> systemImage_;
    OrluneButtonKind kind_;
    bool expands_;
};

} // namespace orlune
