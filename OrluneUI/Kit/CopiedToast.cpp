#include "OrluneUI/Kit/CopiedToast.hpp"

#include "OrluneUI/Kit/CopyConfirmation.hpp"
#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/KitPainting.hpp"
#include "OrluneUI/Kit/KitShadow.hpp"
#include "OrluneUI/Kit/KitShapes.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/OrluneSymbols.hpp"

#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <cmath>

namespace orlune {
namespace {

QFont toastFont() {
    return OrluneFonts::sans(14, QFont::DemiBold, TextStyle::body);
}

constexpr double kIconGap = 6;
// How far the toast travels as it enters from the bottom edge.
constexpr double kTravel = 24;

} // namespace

CopiedToast::CopiedToast(QString text, QWidget* parent)
    : QWidget(parent)
    , text_(std::move(text)) {
    KitAccessibility::setIdentifier(this, QStringLiteral("copiedToast"));
    KitAccessibility::setRole(this, QAccessible::StaticText);
    KitAccessibility::setLabel(this, text_);
    KitAccessibility::setCombined(this, true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    resize(sizeHint());
}

QSize CopiedToast::sizeHint() const {
    const QSizeF t = KitPainting::lineSize(text_, toastFont());
    return QSize(static_cast<int>(std::ceil(22 + 14 + kIconGap + t.width() + 22)),
                 static_cast<int>(std::ceil(t.height() + 24)));
}

void CopiedToast::setPresence(double presence) {
    presence_ = presence;
    update();
}

void CopiedToast::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(presence_);
    const Appearance a = KitEnvironment::appearance(this);
    const QRectF r = QRectF(rect());
    p.fillPath(KitShapes::capsule(r), OrluneColors::textPrimary.resolve(a));
    const QColor fg = OrluneColors::background.resolve(a);
    OrluneSymbols::paint(p, QRectF(r.left() + 22, r.top(), 14, r.height()), "checkmark.circle.fill",
                         14, QFont::DemiBold, fg);
    KitPainting::drawLine(p, QRectF(r.left() + 22 + 14 + kIconGap, r.top(), r.width(), r.height()),
                          text_, toastFont(), fg);
}

CopiedToastOverlay::CopiedToastOverlay(QWidget* host,
                                       std::shared_ptr<CopyConfirmation> confirmation,
                                       Qt::Alignment alignment, double bottomPadding)
    : QWidget(host)
    , confirmation_(std::move(confirmation))
    , alignment_(alignment)
    , bottomPadding_(bottomPadding)
    , toast_(new CopiedToast(QStringLiteral("Copied to clipboard"), this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setProperty("orlune.decoration", true);
    KitShadow::apply(toast_, OrluneShadow::floating);
    host->installEventFilter(this);
    setGeometry(host->rect());
    const QPointer<CopiedToastOverlay> self(this);
    subscription_ = confirmation_->observeShowing([self](bool showing) {
        if (self) {
            self->follow(showing);
        }
    });
    presence_.set(confirmation_->isShowing() ? 1 : 0);
    placeToast();
}

double CopiedToastOverlay::presence() const {
    return presence_.valueAt(KitEnvironment::now(this));
}

void CopiedToastOverlay::follow(bool showing) {
    presence_.animateTo(
        showing ? 1 : 0,
        OrluneMotion::unlessReduced(OrluneMotion::standard(), KitEnvironment::reduceMotion(this)),
        KitEnvironment::now(this));
    placeToast();
}

bool CopiedToastOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        placeToast();
    }
    return QWidget::eventFilter(watched, event);
}

void CopiedToastOverlay::placeToast() {
    const double shown = presence();
    toast_->setVisible(shown > 0.001);
    toast_->setPresence(shown);
    raise();
    const QSize s = toast_->sizeHint();
    toast_->resize(s);
    double x = (width() - s.width()) / 2.0;
    if (alignment_ & Qt::AlignLeft) {
        x = 0;
    } else if (alignment_ & Qt::AlignRight) {
        x = width() - s.width();
    }
    double y = height() - bottomPadding_ - s.height();
    if (alignment_ & Qt::AlignTop) {
        y = 0;
    } else if (alignment_ & Qt::AlignVCenter) {
        y = (height() - bottomPadding_ - s.height()) / 2.0;
    }
    y += (1 - shown) * kTravel;
    toast_->move(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
    if (presence_.isAnimating(KitEnvironment::now(this))) {
        QTimer::singleShot(16, this, &CopiedToastOverlay::placeToast);
    }
}

} // namespace orlune
