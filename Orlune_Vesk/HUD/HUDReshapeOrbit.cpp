#include "Orlune_Vesk/HUD/HUDReshapeOrbit.hpp"

#include "OrluneUI/Kit/DisplayFrameClock.hpp"
#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitButton.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/KitPainting.hpp"
#include "OrluneUI/Kit/KitShapes.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/OrluneSymbols.hpp"
#include "Orlune_Vesk/HUD/HUDLook.hpp"

#include <QMenu>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace orlune {

namespace {

QFont chipFont() {
    return OrluneFonts::sans(13, QFont::DemiBold, TextStyle::body);
}

// One chip: the symbol, the title and, for a menu, a chevron, on the HUD's backdrop.
class HUDChip final : public KitButton {
public:
    HUDChip(const HUDReshapeOrbit* orbit, int index, QString title, std::string symbol,
            bool chevron, QWidget* parent)
        : KitButton(parent)
        , orbit_(orbit)
        , index_(index)
        , title_(std::move(title))
        , symbol_(std::move(symbol))
        , chevron_(chevron) {
        setPressStyle(PressableButtonStyle::silent());
        setFocusRing(1000);
        KitAccessibility::setLabel(this, title_);
        setFixedSize(sizeHint());
    }

    QSize sizeHint() const override {
        const double text = KitPainting::lineSize(title_, chipFont()).width();
        const double width = 12 + 14 + 4 + text + (chevron_ ? 4 + 9 : 0) + 12;
        return QSize(static_cast<int>(std::ceil(width)), HUDReshapeOrbit::kChipHeight);
    }

protected:
    void paintButton(QPainter& p, const QRectF& rect) override {
        const double arrived = orbit_->arrival(index_);
        if (arrived <= 0) {
            return;
        }
        p.setOpacity(p.opacity() * arrived);
        if (!KitEnvironment::reduceMotion(this)) {
            const double scale = 0.55 + 0.45 * arrived;
            p.translate(rect.center());
            p.scale(scale, scale);
            p.translate(-rect.center());
        }
        const QRectF plate = rect.adjusted(0.5, 0.5, -0.5, -0.5);
        p.fillPath(KitShapes::capsule(plate), HUDLook::backdrop(plate));
        QColor border = OrluneColors::heroAccent.resolve(Appearance::dark);
        border.setAlphaF(isHovered() ? 0.6f : 0.25f);
        p.setPen(QPen(border, 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(KitShapes::capsule(plate));
        double x = 12;
        OrluneSymbols::paint(p, QRectF(x, 0, 14, rect.height()), symbol_, 13, QFont::DemiBold,
                             OrluneColors::heroAccent.resolve(Appearance::dark));
        x += 14 + 4;
        const double text = KitPainting::lineSize(title_, chipFont()).width();
        KitPainting::drawLine(p, QRectF(x, 0, text + 1, rect.height()), title_, chipFont(),
                              HUDLook::text());
        if (chevron_) {
            OrluneSymbols::paint(p, QRectF(x + text + 4, 0, 9, rect.height()), "chevron.down", 9,
                                 QFont::Bold, HUDLook::text(0.65));
        }
    }

private:
    const HUDReshapeOrbit* orbit_;
    int index_;
    QString title_;
    std::string symbol_;
    bool chevron_;
};

} // namespace

HUDReshapeOrbit::HUDReshapeOrbit(std::vector<TransformGroup> groups,
                                 std::function<void(TextTransform)> onRun,
                                 std::function<void()> onRewrite, QWidget* parent)
    : QWidget(parent)
    , groups_(std::move(groups))
    , frames_(new DisplayFrameClock(this, [this] { tick(); })) {
    KitAccessibility::setIdentifier(this, QStringLiteral("hud.reshape"));
    KitAccessibility::setRole(this, QAccessible::Grouping);
    KitAccessibility::setLabel(this, QStringLiteral("Reshape your words"));
    const auto run = std::make_shared<std::function<void(TextTransform)>>(std::move(onRun));
    int index = 0;
    for (const TransformGroup& group : groups_) {
        const QString title = QString::fromStdString(group.title);
        const QString id = QStringLiteral("hud.reshape.") + title.toLower();
        HUDChip* chip = nullptr;
        if (group.asksForPrompt) {
            chip = new HUDChip(this, index, title + QStringLiteral("\u2026"), group.symbol, false,
                               this);
            chip->setAction(onRewrite);
            KitAccessibility::setIdentifier(chip, QStringLiteral("hud.reshape.rewrite"));
        } else if (group.variants.size() == 1) {
            chip = new HUDChip(this, index, title, group.symbol, false, this);
            chip->setAction([run, transform = group.variants.front()] { (*run)(transform); });
            KitAccessibility::setIdentifier(chip, id);
        } else {
            chip = new HUDChip(this, index, title, group.symbol, true, this);
            auto* menu = new QMenu(chip);
            menu->setObjectName(id + QStringLiteral(".menu"));
            for (const TextTransform& variant : group.variants) {
                QAction* entry = menu->addAction(QString::fromUtf8(
                    variant.title().data(), static_cast<qsizetype>(variant.title().size())));
                QObject::connect(entry, &QAction::triggered, chip,
                                 [run, variant] { (*run)(variant); });
            }
            chip->setAction(
                [chip, menu] { menu->popup(chip->mapToGlobal(QPoint(0, chip->height()))); });
            KitAccessibility::setIdentifier(chip, id);
        }
        chips_.push_back(chip);
        ++index;
    }
    setFixedSize(sizeHint());
    place();
}

double HUDReshapeOrbit::drop(int index, int count) {
    const double m = (count - 1) / 2.0;
    const double s = std::max(m, 1.0);
    const double u = (index - m) / s;
    return u * u * kArch;
}

QSize HUDReshapeOrbit::sizeHint() const {
    int width = 0;
    for (const KitButton* chip : chips_) {
        width += chip->sizeHint().width();
    }
    width += kSpacing * std::max(0, int(chips_.size()) - 1);
    return QSize(width, kChipHeight + static_cast<int>(kArch));
}

double HUDReshapeOrbit::arrival(int index) const {
    if (!shownAt_) {
        return 0;
    }
    const double t = HUDLook::seconds(this) - *shownAt_;
    if (KitEnvironment::reduceMotion(this)) {
        return std::clamp(t / kFadeSeconds, 0.0, 1.0);
    }
    const double p = std::clamp((t - index * kStagger) / kPopSeconds, 0.0, 1.0);
    // Ease out with a touch of overshoot, as a spring lands.
    const double overshoot = 1.4;
    const double q = p - 1;
    return std::min(1.0, 1 + q * q * ((overshoot + 1) * q + overshoot));
}

bool HUDReshapeOrbit::isAnimating() const {
    return frames_->isRunning();
}

void HUDReshapeOrbit::tick() {
    const int last = std::max(0, int(chips_.size()) - 1);
    const double t = shownAt_ ? HUDLook::seconds(this) - *shownAt_ : 0;
    const double end =
        KitEnvironment::reduceMotion(this) ? kFadeSeconds : last * kStagger + kPopSeconds;
    if (t >= end) {
        frames_->setRunning(false);
    }
    for (KitButton* chip : chips_) {
        chip->update();
    }
}

void HUDReshapeOrbit::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The chips come in once, when the orbit first shows.
    if (!shownAt_) {
        shownAt_ = HUDLook::seconds(this);
    }
    frames_->setRunning(true);
}

void HUDReshapeOrbit::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    frames_->setRunning(false);
}

void HUDReshapeOrbit::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void HUDReshapeOrbit::place() {
    int x = 0;
    const int count = int(chips_.size());
    for (int i = 0; i < count; ++i) {
        KitButton* chip = chips_[std::size_t(i)];
        chip->move(x, static_cast<int>(std::lround(drop(i, count))));
        x += chip->width() + kSpacing;
    }
}

} // namespace orlune
