#include "OrluneUI/Kit/KitFieldLabel.hpp"

#include "OrluneUI/Kit/KitEnvironment.hpp"

#include <QEvent>

namespace orlune {

KitFieldLabel::KitFieldLabel(const QString& text, const QFont& font, KitColor color, QWidget* field,
                             QWidget* parent)
    // A buddy's "&" would mark a mnemonic; the title is shown verbatim.
    : QLabel(QString(text).replace(QLatin1Char('&'), QStringLiteral("&&")), parent)
    , color_(color) {
    setFont(font);
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setBuddy(field);
    applyColor();
}

void KitFieldLabel::applyColor() {
    QPalette palette = this->palette();
    const QColor ink = color_.resolve(KitEnvironment::appearance(this));
    if (palette.color(QPalette::WindowText) == ink) {
        return;
    }
    palette.setColor(QPalette::WindowText, ink);
    setPalette(palette);
}

bool KitFieldLabel::event(QEvent* event) {
    if (event->type() == KitEnvironment::changedEventType() ||
        event->type() == QEvent::ParentChange || event->type() == QEvent::Show) {
        applyColor();
    }
    return QLabel::event(event);
}

} // namespace orlune
