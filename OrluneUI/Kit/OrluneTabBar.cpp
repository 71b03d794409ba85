#include "OrluneUI/Kit/OrluneTabBar.hpp"

#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitButton.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/KitPainting.hpp"
#include "OrluneUI/Kit/KitShadow.hpp"
#include "OrluneUI/Kit/KitShapes.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/OrluneIconSize.hpp"
#include "OrluneUI/Kit/OrluneIconWeight.hpp"
#include "OrluneUI/Kit/OrluneRadius.hpp"
#include "OrluneUI/Kit/OrluneSize.hpp"
#include "OrluneUI/Kit/OrluneSymbols.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace orlune {

QString title(OrluneTab tab) {
    switch (tab) {
    case OrluneTab::home:
        return QStringLiteral("Home");
    case OrluneTab::personalize:
        return QStringLiteral("Personalize");
    case OrluneTab::notes:
        return QStringLiteral("Notes");
    }
    return {};
}

std::string_view systemImage(OrluneTab tab) {
    switch (tab) {
    case OrluneTab::home:
        return "house.fill";
    case OrluneTab::personalize:
        return "slider.horizontal.3";
    case OrluneTab::notes:
        return "doc.text.fill";
    }
    return {};
}

namespace {

class TabBarItem final : public KitButton {
public:
    TabBarItem(OrluneTab tab, QWidget* parent)
        : KitButton(parent)
        , tab_(tab) {
        setPressStyle(std::nullopt);
        setFocusRing(OrluneRadius::lg);
        KitAccessibility::setLabel(this, title(tab));
        // As high as its content, centred in the bar, so that the ring has room above and below.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setMinimumHeight(static_cast<int>(OrluneSize::minimumHitTarget));
    }
    void setSelectedLook(bool selected) {
        selected_ = selected;
        KitAccessibility::setSelected(this, selected);
        update();
    }
    QSize sizeHint() const override {
        const double text =
            KitPainting::lineSize(title(tab_), OrluneFonts::sans(11, QFont::Bold, TextStyle::body))
                .height();
        const double content = OrluneSize::selectionPillHeight + 4 + text;
        return QSize(80,
                     static_cast<int>(std::ceil(std::max(content, OrluneSize::minimumHitTarget))));
    }

protected:
    void paintButton(QPainter& p, const QRectF& rect) override {
        const QColor fg = resolve(selected_ ? OrluneColors::accent : OrluneColors::textSecondary);
        const QFont font =
            OrluneFonts::sans(11, selected_ ? QFont::Bold : QFont::DemiBold, TextStyle::body);
        const double textHeight = KitPainting::lineSize(title(tab_), font).height();
        const double top = rect.center().y() - (28 + 4 + textHeight) / 2;
        const QRectF pill(rect.center().x() - 22, top, 44, 28);
        if (selected_) {
            p.fillPath(KitShapes::capsule(pill), resolve(OrluneColors::surfaceMuted));
        }
        OrluneSymbols::paint(p, pill, systemImage(tab_), OrluneIconSize::sm,
                             selected_ ? OrluneIconWeight::strong : OrluneIconWeight::standard, fg);
        KitPainting::drawLine(p, QRectF(rect.left(), pill.bottom() + 4, rect.width(), textHeight),
                              title(tab_), font, fg, Qt::AlignCenter);
    }

private:
    OrluneTab tab_;
    bool selected_ = false;
};

} // namespace

OrluneTabBar::OrluneTabBar(Binding<OrluneTab> selection, QWidget* parent)
    : QWidget(parent)
    , selection_(std::move(selection)) {
    KitAccessibility::setRole(this, QAccessible::PageTabList);
    setFixedHeight(static_cast<int>(OrluneSize::tabBarHeight));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    KitShadow::apply(this, OrluneShadow::floating);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(0);
    for (const OrluneTab tab : kAllTabs) {
        auto* item = new TabBarItem(tab, this);
        item->setAction([this, tab] {
            // Clicking the selected tab writes nothing.
            if (selection_.get() != tab) {
                selection_.set(tab);
            }
            refresh();
        });
        row->addWidget(item, 1);
        items_.push_back(item);
    }
    refresh();
}

void OrluneTabBar::refresh() {
    const OrluneTab current = selection_.get();
    for (std::size_t i = 0; i < items_.size(); ++i) {
        static_cast<TabBarItem*>(items_[i])->setSelectedLook(kAllTabs[i] == current);
    }
}

QSize OrluneTabBar::sizeHint() const {
    return QSize(360, static_cast<int>(OrluneSize::tabBarHeight));
}

void OrluneTabBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance a = KitEnvironment::appearance(this);
    const QRectF r = QRectF(rect());
    p.fillPath(KitShapes::capsule(r), OrluneColors::surfaceRaised.resolve(a));
    p.setPen(QPen(OrluneColors::stroke.resolve(a), 1));
    p.drawPath(KitShapes::capsule(KitShapes::strokeInside(r, 1)));
}

} // namespace orlune
