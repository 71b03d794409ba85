#include "OrluneUI/Kit/ExclusiveChoiceGroup.hpp"

#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitButton.hpp"
#include "OrluneUI/Kit/KitPainting.hpp"
#include "OrluneUI/Kit/KitRadioGroup.hpp"
#include "OrluneUI/Kit/KitShapes.hpp"
#include "OrluneUI/Kit/OrluneBadge.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/OrluneIconSize.hpp"
#include "OrluneUI/Kit/OrluneIconWeight.hpp"
#include "OrluneUI/Kit/OrluneRadius.hpp"
#include "OrluneUI/Kit/OrluneSize.hpp"
#include "OrluneUI/Kit/OrluneSymbols.hpp"

#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace orlune {
namespace {

QFont titleFont() {
    return OrluneFonts::sans(15, QFont::DemiBold, TextStyle::body);
}
QFont subtitleFont() {
    return OrluneFonts::sans(13, QFont::Normal, TextStyle::body);
}

constexpr double kPadX = 12;
constexpr double kPadY = 8;
constexpr double kMark = 22;
constexpr double kGap = 12;

class ChoiceRow final : public KitButton {
public:
    ChoiceRow(const ExclusiveChoiceOption& option, QWidget* parent)
        : KitButton(parent)
        , option_(Texts::of(option)) {
        setPressStyle(PressableButtonStyle::silent());
        setFocusRing(OrluneRadius::lg);
        setEnabled(option_.isEnabled);
        KitAccessibility::setLabel(this, option_.title + QStringLiteral(". ") + option_.subtitle);
        KitAccessibility::setHint(this, option_.disabledReason.value_or(QString()));
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    void setSelectedLook(bool selected) {
        selected_ = selected;
        update();
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        const double textWidth = width - 2 * kPadX - kMark - kGap;
        const double title =
            std::max(KitPainting::lineSize(option_.title, titleFont()).height(),
                     option_.badge ? OrluneBadge::naturalSize(badge()).height() : 0.0);
        const double h = 2 * kPadY + title + 2 +
                         KitPainting::wrappedHeight(option_.subtitle, subtitleFont(), textWidth);
        return static_cast<int>(std::ceil(std::max(h, OrluneSize::minimumHitTarget)));
    }
    QSize sizeHint() const override { return QSize(320, heightForWidth(320)); }

protected:
    void paintButton(QPainter& p, const QRectF& rect) override {
        if (selected_) {
            p.fillPath(KitShapes::roundedRect(rect, OrluneRadius::lg),
                       resolve(OrluneColors::surfaceMuted, 0.7));
        }
        const double top = rect.top() + kPadY;
        const double titleHeight = KitPainting::lineSize(option_.title, titleFont()).height();
        OrluneSymbols::paint(
            p, QRectF(rect.left() + kPadX, top, kMark, kMark),
            selected_ ? "largecircle.fill.circle" : "circle", OrluneIconSize::sm,
            OrluneIconWeight::standard,
            resolve(selected_ ? OrluneColors::accent : OrluneColors::textTertiary));
        const double x = rect.left() + kPadX + kMark + kGap;
        const double width = rect.right() - kPadX - x;
        const double titleWidth =
            std::min(width, KitPainting::lineSize(option_.title, titleFont()).width());
        KitPainting::drawLine(p, QRectF(x, top, titleWidth, titleHeight), option_.title,
                              titleFont(), resolve(OrluneColors::textPrimary));
        if (option_.badge) {
            const QSizeF b = OrluneBadge::naturalSize(badge());
            OrluneBadge::paint(p, QRectF(x + titleWidth + 8, top, b.width(), titleHeight), badge(),
                               appearance());
        }
        KitPainting::drawWrapped(p, QRectF(x, top + titleHeight + 2, width, rect.height()),
                                 option_.subtitle, subtitleFont(),
                                 resolve(OrluneColors::textTertiary));
    }

private:
    OrluneBadge::Content badge() const {
        return {option_.badge.value_or(QString()), std::nullopt, OrluneBadgeTone::success,
                OrluneBadgeEmphasis::subtle, 0};
    }

    // The option's texts as drawn.
    struct Texts {
        QString title;
        QString subtitle;
        std::optional<QString> badge;
        bool isEnabled = true;
        std::optional<QString> disabledReason;
        static Texts of(const ExclusiveChoiceOption& o) {
            const auto text = [](const std::optional<std::string>& t) -> std::optional<QString> {
                if (!t) {
                    return std::nullopt;
                }
                return QString::fromStdString(*t);
            };
            return {QString::fromStdString(o.title), QString::fromStdString(o.subtitle),
                    text(o.badge), o.isEnabled, text(o.disabledReason)};
        }
    };
    Texts option_;
    bool selected_ = false;
};

} // namespace

ExclusiveChoiceGroup::ExclusiveChoiceGroup(std::vector<ExclusiveChoiceOption> options,
                                           std::string selectedID,
                                           std::function<void(const std::string&)> onSelect,
                                           QWidget* parent)
    : QWidget(parent)
    , options_(std::move(options))
    , radio_(new KitRadioGroup(this)) {
    KitAccessibility::setRole(this, QAccessible::Grouping);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    for (const ExclusiveChoiceOption& option : options_) {
        auto* row = new ChoiceRow(option, this);
        const std::string id = option.id;
        row->setAction([onSelect, id] {
            if (onSelect) {
                onSelect(id);
            }
        });
        column->addWidget(row);
        rows_.push_back(row);
    }
    radio_->setMembers(rows_);
    setSelectedID(std::move(selectedID));
    // Each row is named after the group and its option, so an owner that rebuilds the group can
    // give the focus back to the row that had it.
    connect(this, &QObject::objectNameChanged, this, [this](const QString& name) {
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            rows_[i]->setObjectName(name.isEmpty() ? QString()
                                                   : name + QLatin1Char('.') +
                                                         QString::fromStdString(options_[i].id));
        }
    });
}

void ExclusiveChoiceGroup::setSelectedID(std::string selectedID) {
    selectedID_ = std::move(selectedID);
    const KitButton* chosen = nullptr;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const bool selected = options_[i].id == selectedID_;
        static_cast<ChoiceRow*>(rows_[i])->setSelectedLook(selected);
        chosen = selected ? rows_[i] : chosen;
    }
    radio_->setChecked(chosen);
}

} // namespace orlune
