#include "tests/Support/Pictures/PictureChecks.hpp"

#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace orlune::testsupport {
namespace {

std::string named(const QWidget* widget) {
    std::string out = widget->metaObject()->className();
    if (!widget->objectName().isEmpty()) {
        out += " \"" + widget->objectName().toStdString() + "\"";
    }
    if (const auto* label = qobject_cast<const KitLabel*>(widget)) {
        out += " (" + label->text().left(40).toStdString() + ")";
    } else if (const auto* plain = qobject_cast<const QLabel*>(widget)) {
        out += " (" + plain->text().left(40).toStdString() + ")";
    }
    return out;
}

std::string size(const QSize& s) {
    return std::to_string(s.width()) + "x" + std::to_string(s.height());
}

// Shown on screen: it and every parent up to its window are visible.
bool showing(const QWidget* widget) {
    return widget->isVisible() && widget->width() > 0 && widget->height() > 0;
}

// A label's text that does not fit: one line wider than the label, or wrapped text taller.
std::string cutText(const QWidget* widget) {
    if (const auto* label = qobject_cast<const KitLabel*>(widget)) {
        if (label->text().isEmpty()) {
            return {};
        }
        if (label->hasHeightForWidth()) {
            const int needs = label->heightForWidth(label->width());
            return needs > label->height() + 1
                       ? "its " + std::to_string(needs) + " points of wrapped text are cut to " +
                             std::to_string(label->height())
                       : std::string();
        }
        const int needs = label->sizeHint().width();
        return needs > label->width() + 1 ? "its text needs " + std::to_string(needs) +
                                                " points and has " + std::to_string(label->width())
                                          : std::string();
    }
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        if (label->text().isEmpty() || label->pixmap().isNull() == false) {
            return {};
        }
        if (label->wordWrap()) {
            const int needs = label->heightForWidth(label->width());
            return needs > label->height() + 1
                       ? "its wrapped text needs " + std::to_string(needs) + " points, has " +
                             std::to_string(label->height())
                       : std::string();
        }
        const int needs = label->sizeHint().width();
        return needs > label->width() + 1 ? "its text needs " + std::to_string(needs) +
                                                " points and has " + std::to_string(label->width())
                                          : std::string();
    }
    return {};
}

// A child a scroll area moves about inside its viewport may lie outside it.
bool scrolledContent(const QWidget* parent) {
    const auto* area = qobject_cast<const QAbstractScrollArea*>(parent->parentWidget());
    return area != nullptr && area->viewport() == parent;
}

double luminance(const QColor& c) {
    const auto channel = [](double v) {
        v /= 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

bool reachable(const QWidget* widget) {
    return (widget->focusPolicy() & Qt::TabFocus) != 0 ||
           KitAccessibility::role(widget) == QAccessible::RadioButton;
}

} // namespace

std::string lines(const std::vector<std::string>& findings) {
    std::string out;
    for (const std::string& finding : findings) {
        out += finding + "\n";
    }
    return out;
}

double contrastRatio(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::vector<std::string> layoutFindings(const QWidget* root) {
    std::vector<std::string> out;
    QList<const QWidget*> all;
    all.push_back(root);
    for (const QWidget* w : root->findChildren<const QWidget*>()) {
        all.push_back(w);
    }
    for (const QWidget* w : all) {
        if (!showing(w) || w->window() != root->window()) {
            continue;
        }
        if (const std::string cut = cutText(w); !cut.empty()) {
            out.push_back(named(w) + ": " + cut);
        }
        const QWidget* parent = w->parentWidget();
        if (w != root && parent != nullptr && !w->isWindow() && showing(parent) &&
            !scrolledContent(parent) && !parent->rect().contains(w->geometry())) {
            out.push_back(named(w) + ": lies outside its parent " + named(parent) + " (" +
                          std::to_string(w->x()) + "," + std::to_string(w->y()) + " " +
                          size(w->size()) + " in " + size(parent->size()) + ")");
        }
        // A shadow the parent cuts ends in a hard band.
        if (const auto* shadow =
                qobject_cast<const QGraphicsDropShadowEffect*>(w->graphicsEffect());
            shadow != nullptr && shadow->isEnabled() && w != root && parent != nullptr &&
            showing(parent) && !scrolledContent(parent)) {
            // Where the blur still shows, 3 levels of 255 or more: about 0.3 of its radius past
            // the shape, moved by the offset (measured on Qt's drop shadow).
            const double seen = 0.3 * shadow->blurRadius();
            const QRectF spill = QRectF(QPointF(w->pos()), QSizeF(w->size()))
                                     .translated(shadow->offset())
                                     .adjusted(-seen, -seen, seen, seen)
                                     .united(QRectF(QPointF(w->pos()), QSizeF(w->size())));
            if (!QRectF(parent->rect()).contains(spill)) {
                out.push_back(named(w) + ": its shadow is cut by its parent " + named(parent) +
                              " into a hard band");
            }
        }
        if (const auto* area = qobject_cast<const QAbstractScrollArea*>(w)) {
            for (const QScrollBar* bar : {area->verticalScrollBar(), area->horizontalScrollBar()}) {
                if (bar != nullptr && bar->isVisible() && bar->maximum() == bar->minimum()) {
                    out.push_back(named(w) + ": shows a scroll bar though its content fits");
                }
            }
        }
    }
    return out;
}

std::vector<std::string> focusFindings(QWidget* root) {
    std::vector<std::string> out;
    QWidget* window = root->window();
    QWidget* before = QApplication::focusWidget();
    std::vector<QWidget*> controls;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (showing(w) && w->isEnabled() && reachable(w) && w->window() == window) {
            controls.push_back(w);
        }
    }
    constexpr int kBand = 16;
    for (QWidget* control : controls) {
        // As Tab does: a control inside a scroll area is scrolled into view first.
        for (QWidget* up = control->parentWidget(); up != nullptr; up = up->parentWidget()) {
            if (auto* area = qobject_cast<QScrollArea*>(up)) {
                area->ensureWidgetVisible(control, kBand, kBand);
            }
        }
        QApplication::processEvents();
        QRect inner(control->mapTo(window, QPoint(0, 0)), control->size());
        QRect band = inner.adjusted(-kBand, -kBand, kBand, kBand).intersected(window->rect());
        // A list shows the focus on its current row: the row is what is compared, whole.
        auto* view = qobject_cast<QAbstractItemView*>(control);
        if (view != nullptr) {
            QModelIndex current = view->currentIndex();
            if (!current.isValid() && view->model() != nullptr && view->model()->rowCount() > 0) {
                // The row Tab puts the keyboard on.
                current = view->model()->index(0, 0);
            }
            const QRect row = view->visualRect(current);
            inner = QRect();
            band = QRect(view->viewport()->mapTo(window, row.topLeft()), row.size())
                       .adjusted(-4, -4, 4, 4)
                       .intersected(window->rect());
        }
        // An empty list has no row to show the focus on.
        if (band.isEmpty()) {
            continue;
        }
        // Nothing focused, then the control.
        if (QWidget* now = QApplication::focusWidget()) {
            now->clearFocus();
        }
        QApplication::processEvents();
        const QImage away = window->grab(band).toImage();
        control->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        const QImage held = window->grab(band).toImage();
        const double ratio =
            away.width() > 0 ? held.width() / static_cast<double>(band.width()) : 1.0;
        double best = 1;
        for (int y = 0; y < held.height() && y < away.height(); ++y) {
            for (int x = 0; x < held.width() && x < away.width(); ++x) {
                const QPoint at(band.x() + static_cast<int>(x / ratio),
                                band.y() + static_cast<int>(y / ratio));
                // A ring the parent leaves no room for is drawn on the control's edge: its
                // outermost two pixels count, its inside (a caret, a selection) does not.
                if (inner.adjusted(2, 2, -2, -2).contains(at) ||
                    held.pixel(x, y) == away.pixel(x, y)) {
                    continue;
                }
                best = std::max(best, contrastRatio(held.pixelColor(x, y), away.pixelColor(x, y)));
            }
        }
        if (best < 3) {
            char ratioText[16];
            std::snprintf(ratioText, sizeof ratioText, "%.2f", best);
            out.push_back(named(control) + ": focused and not differ by only " + ratioText +
                          ":1 round it");
        }
    }
    if (before != nullptr) {
        before->setFocus(Qt::OtherFocusReason);
    } else if (QWidget* now = QApplication::focusWidget()) {
        now->clearFocus();
    }
    QApplication::processEvents();
    return out;
}

} // namespace orlune::testsupport
