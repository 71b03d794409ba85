#include "OrluneUI/Kit/SearchField.hpp"

#include "OrluneUI/Kit/FocusRing.hpp"
#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitButton.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/KitShadow.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/OrluneIconSize.hpp"
#include "OrluneUI/Kit/OrluneIconWeight.hpp"
#include "OrluneUI/Kit/OrluneRadius.hpp"
#include "OrluneUI/Kit/OrluneSize.hpp"
#include "OrluneUI/Kit/OrluneSymbols.hpp"
#include "OrluneUI/Kit/SymbolView.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>

namespace orlune {
namespace {

class ClearButton final : public KitButton {
public:
    explicit ClearButton(QWidget* parent)
        : KitButton(parent) {
        setPressStyle(std::nullopt);
        setFocusRing(OrluneRadius::pill);
        KitAccessibility::setLabel(this, QStringLiteral("Clear search"));
        const int side = static_cast<int>(OrluneSize::minimumHitTarget);
        setFixedSize(side, side);
    }
    double presence = 1;

protected:
    void paintButton(QPainter& p, const QRectF& rect) override {
        p.setOpacity(presence);
        OrluneSymbols::paint(p, rect, "xmark.circle.fill", OrluneIconSize::sm,
                             OrluneIconWeight::standard, resolve(OrluneColors::textTertiary));
    }
};

} // namespace

SearchField::SearchField(Binding<std::string> text, QString placeholder,
                         std::optional<Binding<bool>> isFocused, QWidget* parent)
    : KitCard({OrluneColors::surface, 1, std::nullopt, 1, 1, OrluneRadius::lg}, parent)
    , text_(std::move(text))
    , focused_(std::move(isFocused))
    , field_(new QLineEdit(this))
    , clear_(new ClearButton(this)) {
    // Its bar is no taller than the field: an ancestor with room casts the shadow.
    KitShadow::castBehind(this, OrluneShadow::card, OrluneRadius::lg);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumHeight(static_cast<int>(OrluneSize::controlHeight));
    auto* row = new QHBoxLayout(this);
    // The clear button's 44-point hit area reaches into the trailing padding.
    row->setContentsMargins(16, 0, 4, 0);
    row->setSpacing(8);
    row->addWidget(new SymbolView("magnifyingglass", OrluneIconSize::sm, OrluneIconWeight::standard,
                                  OrluneColors::textTertiary, this));
    field_->setFrame(false);
    field_->setPlaceholderText(placeholder);
    field_->setFont(OrluneFonts::sans(16, QFont::Normal, TextStyle::body));
    field_->setAttribute(Qt::WA_MacShowFocusRect, false);
    field_->setAccessibleName(QStringLiteral("Search"));
    field_->installEventFilter(this);
    // The field draws no ring of its own: the box shows it while the field has the focus.
    (new FocusRing(this, OrluneRadius::lg))->followFocusOf(field_);
    field_->setText(QString::fromStdString(text_.get()));
    row->addWidget(field_, 1);
    row->addWidget(clear_);
    clear_->setAction([this] {
        // Clearing leaves the owner's focus state alone.
        text_.set(std::string());
        field_->clear();
        followText(true);
    });
    connect(field_, &QLineEdit::textEdited, this, [this](const QString& value) {
        text_.set(value.toStdString());
        followText(true);
    });
    applyColors();
    followText(false);
    setMinimumWidth(120);
}

double SearchField::clearPresence() const {
    return clearPresence_.valueAt(KitEnvironment::now(this));
}

void SearchField::refresh() {
    const QString value = QString::fromStdString(text_.get());
    if (field_->text() != value) {
        field_->setText(value);
    }
    followText(true);
    if (focused_ && focused_->get() && !field_->hasFocus()) {
        field_->setFocus(Qt::OtherFocusReason);
    } else if (focused_ && !focused_->get() && field_->hasFocus()) {
        field_->clearFocus();
    }
}

void SearchField::followText(bool animated) {
    const bool shows = !field_->text().isEmpty();
    const double target = shows ? 1 : 0;
    if (clearPresence_.target() != target) {
        const auto animation = animated
                                   ? OrluneMotion::unlessReduced(OrluneMotion::standard(),
                                                                 KitEnvironment::reduceMotion(this))
                                   : std::nullopt;
        clearPresence_.animateTo(target, animation, KitEnvironment::now(this));
    }
    const double now = clearPresence();
    static_cast<ClearButton*>(clear_)->presence = now;
    // Gone from the layout's point of view only once faded out; never clickable while empty.
    clear_->setVisible(shows || now > 0.001);
    clear_->setEnabled(shows);
    clear_->update();
    if (clearPresence_.isAnimating(KitEnvironment::now(this))) {
        QTimer::singleShot(16, this, [this] { followText(false); });
    }
}

void SearchField::applyColors() {
    const Appearance a = KitEnvironment::appearance(this);
    QPalette palette = field_->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, OrluneColors::textPrimary.resolve(a));
    palette.setColor(QPalette::PlaceholderText, OrluneColors::textTertiary.resolve(a));
    field_->setPalette(palette);
}

bool SearchField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_) {
        if (event->type() == QEvent::FocusIn && focused_ && !focused_->get()) {
            focused_->set(true);
        } else if (event->type() == QEvent::FocusOut && focused_ && focused_->get()) {
            focused_->set(false);
        }
    }
    return KitCard::eventFilter(watched, event);
}

bool SearchField::event(QEvent* event) {
    if (event->type() == KitEnvironment::changedEventType()) {
        applyColors();
    }
    return KitCard::event(event);
}

} // namespace orlune
