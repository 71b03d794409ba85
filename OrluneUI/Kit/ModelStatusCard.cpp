#include "OrluneUI/Kit/ModelStatusCard.hpp"

#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "OrluneUI/Kit/KitPainting.hpp"
#include "OrluneUI/Kit/KitShadow.hpp"
#include "OrluneUI/Kit/KitShapes.hpp"
#include "OrluneUI/Kit/OrluneButton.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/OrluneIconSize.hpp"
#include "OrluneUI/Kit/OrluneIconWeight.hpp"
#include "OrluneUI/Kit/OrluneRadius.hpp"
#include "OrluneUI/Kit/SymbolView.hpp"
#include "OrluneUI/Kit/TabularText.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace orlune {
namespace {

using Kind = ModelAvailability::Status::Kind;

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

QFont statusFont(QFont::Weight weight) {
    return OrluneFonts::sans(13, weight, TextStyle::body);
}

// A linear bar tinted with the accent on the muted track.
class ProgressBar final : public QWidget {
public:
    ProgressBar(double value, QWidget* parent)
        : QWidget(parent)
        , value_(value) {
        KitAccessibility::setRole(this, QAccessible::ProgressBar);
        KitAccessibility::setValue(this,
                                   QString::number(static_cast<int>(std::lround(value * 100))) +
                                       QStringLiteral("%"));
        setFixedHeight(6);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Appearance a = KitEnvironment::appearance(this);
        const QRectF r = QRectF(rect());
        p.fillPath(KitShapes::capsule(r), OrluneColors::surfaceMuted.resolve(a));
        if (value_ > 0) {
            QRectF done = r;
            done.setWidth(r.width() * value_);
            p.fillPath(KitShapes::capsule(done), OrluneColors::accent.resolve(a));
        }
    }

private:
    double value_;
};

// The percentage in fixed-advance digits.
class PercentText final : public QWidget {
public:
    PercentText(QString text, QWidget* parent)
        : QWidget(parent)
        , text_(std::move(text)) {
        KitAccessibility::setRole(this, QAccessible::StaticText);
        KitAccessibility::setLabel(this, text_);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        const QFont f = statusFont(QFont::DemiBold);
        return QSize(static_cast<int>(std::ceil(TabularText::width(text_, f))),
                     static_cast<int>(std::ceil(KitPainting::lineSize(text_, f).height())));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setPen(OrluneColors::textSecondary.resolve(KitEnvironment::appearance(this)));
        const QFont f = statusFont(QFont::DemiBold);
        const QFontMetricsF m(f);
        TabularText::draw(p, QPointF(0, m.ascent()), text_, f);
    }

private:
    QString text_;
};

// A small indeterminate spinner.
class Spinner final : public QWidget {
public:
    explicit Spinner(QWidget* parent)
        : QWidget(parent) {
        KitAccessibility::setRole(this, QAccessible::Animation);
        setFixedSize(18, 18);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        KitPainting::drawSpinner(p, QRectF(rect()).center(), 7,
                                 OrluneColors::accent.resolve(KitEnvironment::appearance(this)),
                                 KitPainting::spinnerTurns());
        QTimer::singleShot(33, this, qOverload<>(&QWidget::update));
    }
};

} // namespace

ModelStatusContent ModelStatusContent::from(const ModelAvailability& availability,
                                            bool hasDownload) {
    ModelStatusContent c;
    c.name = q(availability.name);
    c.statusLabel = q(availability.statusLabel());
    c.headerLabel = QStringLiteral("Model status: ") + q(availability.summaryLine());
    c.glyph = "arrow.down.circle";
    c.glyphColor = OrluneColors::info;
    switch (availability.status.kind()) {
    case Kind::downloading:
        if (const std::optional<double> p = availability.progress()) {
            c.progress = Progress::determinate;
            // progress() is already clamped to 0...1 and maps NaN to 0.
            c.barValue = *p;
            c.progressText = q(availability.progressText().value_or(std::string()));
        } else {
            c.progress = Progress::indeterminate;
        }
        break;
    case Kind::loading:
        c.progress = Progress::indeterminate;
        break;
    case Kind::failed:
        c.glyph = "exclamationmark.triangle.fill";
        c.glyphColor = OrluneColors::danger;
        c.reason = q(availability.status.reason());
        if (hasDownload) {
            c.action = Action{QStringLiteral("Retry download"), "arrow.clockwise"};
        }
        break;
    case Kind::needsRepair:
        c.glyph = "exclamationmark.arrow.circlepath";
        c.glyphColor = OrluneColors::danger;
        c.reason = q(availability.status.reason());
        if (hasDownload) {
            c.action = Action{QStringLiteral("Re-download"), "arrow.triangle.2.circlepath"};
        }
        break;
    case Kind::unavailable:
        c.glyph = "slash.circle";
        c.glyphColor = OrluneColors::textTertiary;
        c.reason = q(availability.status.reason());
        break;
    case Kind::ready:
        c.glyph = "checkmark.circle.fill";
        c.glyphColor = OrluneColors::accent;
        c.showsSeal = true;
        break;
    case Kind::notDownloaded:
        if (hasDownload) {
            c.action = Action{QStringLiteral("Download model"), "arrow.down.circle.fill"};
        }
        break;
    }
    return c;
}

ModelStatusCard::ModelStatusCard(ModelAvailability availability, std::optional<QString> description,
                                 QString idCard, QString idPrefix, std::function<void()> onDownload,
                                 QWidget* parent)
    : KitCard({OrluneColors::surface, 1, std::nullopt, 1, 1, OrluneRadius::xl}, parent)
    , content_(ModelStatusContent::from(availability, static_cast<bool>(onDownload))) {
    KitAccessibility::setIdentifier(this, idCard);
    KitAccessibility::setRole(this, QAccessible::Grouping);
    KitShadow::apply(this, OrluneShadow::card);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* glyph = new SymbolView(content_.glyph, OrluneIconSize::md, OrluneIconWeight::standard,
                                 content_.glyphColor, this);
    glyph->setFrameWidth(26);
    header->addWidget(glyph);
    auto* texts = new QWidget(this);
    KitAccessibility::setRole(texts, QAccessible::StaticText);
    KitAccessibility::setLabel(texts, content_.headerLabel);
    KitAccessibility::setCombined(texts, true);
    auto* textColumn = new QVBoxLayout(texts);
    textColumn->setContentsMargins(0, 0, 0, 0);
    textColumn->setSpacing(2);
    textColumn->addWidget(new KitLabel(content_.name,
                                       OrluneFonts::sans(16, QFont::DemiBold, TextStyle::body),
                                       OrluneColors::textPrimary, texts));
    auto* status =
        new KitLabel(content_.statusLabel, statusFont(QFont::DemiBold), content_.glyphColor, texts);
    KitAccessibility::setIdentifier(status, idPrefix + QStringLiteral("StatusText"));
    textColumn->addWidget(status);
    header->addWidget(texts, 1);
    if (content_.showsSeal) {
        header->addSpacing(12);
        header->addWidget(new SymbolView("checkmark.seal.fill", OrluneIconSize::lg, QFont::Normal,
                                         OrluneColors::accent, this));
    }
    column->addLayout(header);

    if (description) {
        column->addWidget(
            new KitLabel(*description, OrluneFonts::caption(), OrluneColors::textTertiary, this));
    }
    if (content_.progress == ModelStatusContent::Progress::determinate) {
        auto* rows = new QVBoxLayout;
        rows->setSpacing(4);
        auto* bar = new ProgressBar(content_.barValue, this);
        KitAccessibility::setIdentifier(bar, idPrefix + QStringLiteral("ProgressBar"));
        rows->addWidget(bar);
        auto* percent = new PercentText(content_.progressText, this);
        KitAccessibility::setIdentifier(percent, idPrefix + QStringLiteral("ProgressPercent"));
        rows->addWidget(percent);
        column->addLayout(rows);
    } else if (content_.progress == ModelStatusContent::Progress::indeterminate) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(new Spinner(this));
        row->addWidget(new KitLabel(content_.statusLabel, statusFont(QFont::Normal),
                                    OrluneColors::textSecondary, this),
                       1);
        column->addLayout(row);
    }
    if (content_.reason) {
        column->addWidget(new KitLabel(*content_.reason, OrluneFonts::caption(),
                                       OrluneColors::textSecondary, this));
    }
    if (content_.action) {
        button_ =
            new OrluneButton(content_.action->title, content_.action->systemImage,
                             OrluneButtonKind::primary, false, true, std::move(onDownload), this);
        KitAccessibility::setIdentifier(button_, idPrefix + QStringLiteral("DownloadButton"));
        column->addWidget(button_);
    }
}

} // namespace orlune
