#include "OrluneUI/Kit/EmptyStateView.hpp"

#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "OrluneUI/Kit/OrluneButton.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/OrluneIconSize.hpp"
#include "OrluneUI/Kit/OrluneIconWeight.hpp"
#include "OrluneUI/Kit/OrluneSize.hpp"
#include "OrluneUI/Kit/OrluneSymbols.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace orlune {
namespace {

// The 64-point disc with the symbol; decorative.
class SymbolDisc final : public QWidget {
public:
    SymbolDisc(std::string icon, QWidget* parent)
        : QWidget(parent)
        , icon_(std::move(icon)) {
        KitAccessibility::setHidden(this, true);
        const int side = static_cast<int>(OrluneSize::emptyStateDisc);
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Appearance a = KitEnvironment::appearance(this);
        QPainterPath disc;
        disc.addEllipse(QRectF(rect()));
        p.fillPath(disc, OrluneColors::surfaceMuted.resolve(a));
        OrluneSymbols::paint(p, QRectF(rect()), icon_, OrluneIconSize::xl,
                             OrluneIconWeight::standard, OrluneColors::accent.resolve(a));
    }

private:
    std::string icon_;
};

} // namespace

EmptyStateView::EmptyStateView(std::string icon, QString headline, QString message,
                               std::optional<QString> ctaTitle, std::function<void()> action,
                               QWidget* parent)
    : QWidget(parent) {
    KitAccessibility::setRole(this, QAccessible::Grouping);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 28, 0, 28);
    layout->setSpacing(12);
    layout->addWidget(new SymbolDisc(std::move(icon), this), 0, Qt::AlignHCenter);
    auto* title = new KitLabel(std::move(headline), OrluneFonts::headlineLarge(),
                               OrluneColors::textPrimary, this);
    title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    layout->addWidget(title);
    auto* text = new KitLabel(std::move(message),
                              OrluneFonts::sans(14, QFont::Normal, TextStyle::subheadline),
                              OrluneColors::textSecondary, this);
    text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    layout->addWidget(text);
    if (ctaTitle && action) {
        layout->addSpacing(4);
        button_ = new OrluneButton(*ctaTitle, std::nullopt, OrluneButtonKind::secondary, false,
                                   false, std::move(action), this);
        layout->addWidget(button_, 0, Qt::AlignHCenter);
    }
}

} // namespace orlune
