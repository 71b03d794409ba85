#include "Orlune_Vesk/Settings/SettingsRowKit.hpp"

#include "OrluneUI/Kit/ExclusiveChoiceGroup.hpp"
#include "OrluneUI/Kit/FocusRing.hpp"
#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitCard.hpp"
#include "OrluneUI/Kit/KitFieldLabel.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "OrluneUI/Kit/KitPainting.hpp"
#include "OrluneUI/Kit/KitShadow.hpp"
#include "OrluneUI/Kit/KitShapes.hpp"
#include "OrluneUI/Kit/KitTextButton.hpp"
#include "OrluneUI/Kit/LayoutSwitcher.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/OrluneRadius.hpp"
#include "OrluneUI/Kit/OrluneShadow.hpp"
#include "OrluneUI/Kit/OrluneSymbols.hpp"

#include <QComboBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace orlune {
namespace {

constexpr int kRowPadding = 16;
constexpr double kMinimumHit = 44;

QFont titleFont() {
    return OrluneFonts::sans(14, QFont::DemiBold, TextStyle::body);
}
QFont subtitleFont() {
    return OrluneFonts::sans(12, QFont::Normal, TextStyle::body);
}
QFont valueFont() {
    return OrluneFonts::sans(13, QFont::Normal, TextStyle::body);
}

// The label at the leading side, a flexible gap, the control at the trailing side.
QHBoxLayout* trailingLayout(QWidget* row, QWidget* label, QWidget* control) {
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(kRowPadding, kRowPadding, kRowPadding, kRowPadding);
    layout->addWidget(label, 1, Qt::AlignVCenter);
    if (control != nullptr) {
        layout->addWidget(control, 0, Qt::AlignVCenter | Qt::AlignRight);
    }
    return layout;
}

} // namespace

SettingsGroup::SettingsGroup(const QString& label, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    // Room under the card for its shadow, which is drawn inside this widget.
    column->setContentsMargins(0, 0, 0, 18);
    column->setSpacing(12);
    header_ =
        new KitLabel(label.toUpper(), OrluneFonts::caption2(), OrluneColors::textTertiary, this);
    column->addWidget(header_);
    card_ = new KitCard(KitCard::Style{.fill = OrluneColors::surface, .radius = 24}, this);
    // The group is as wide as its card: the page behind it casts the card's shadow.
    KitShadow::castBehind(card_, OrluneShadow::card, 24);
    rows_ = new QVBoxLayout(card_);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(0);
    column->addWidget(card_);
}

void SettingsGroup::addRow(QWidget* row) {
    row->setParent(card_);
    rows_->addWidget(row);
}

SettingsRowChrome::SettingsRowChrome(QWidget* parent)
    : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

SettingsRowLabel::SettingsRowLabel(const QString& title, const std::optional<QString>& subtitle,
                                   QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    title_ = new KitLabel(title, titleFont(), OrluneColors::textPrimary, this);
    column->addWidget(title_);
    if (subtitle) {
        subtitle_ = new KitLabel(*subtitle, subtitleFont(), OrluneColors::textTertiary, this);
        // An empty subtitle still takes its line.
        subtitle_->setMinimumHeight(static_cast<int>(
            std::ceil(KitPainting::lineSize(QStringLiteral(" "), subtitleFont()).height())));
        column->addWidget(subtitle_);
    }
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

SettingsPushButton::SettingsPushButton(QString title, bool destructive,
                                       std::function<void()> action, QWidget* parent)
    : KitButton(parent)
    , title_(std::move(title))
    , destructive_(destructive) {
    setAction(std::move(action));
    setPressStyle(std::nullopt);
    setFocusRing(10);
    KitAccessibility::setLabel(this, title_);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SettingsPushButton::setTitle(QString title) {
    title_ = std::move(title);
    KitAccessibility::setLabel(this, title_);
    updateGeometry();
    update();
}

void SettingsPushButton::setBusy(bool busy) {
    busy_ = busy;
    update();
}

QSize SettingsPushButton::sizeHint() const {
    const QSizeF text = KitPainting::lineSize(title_, valueFont());
    return QSize(static_cast<int>(std::ceil(std::max(text.width() + 28, kMinimumHit))),
                 static_cast<int>(std::max(std::ceil(text.height() + 14), kMinimumHit)));
}

void SettingsPushButton::paintButton(QPainter& p, const QRectF& rect) {
    const QRectF face = rect.adjusted(0.5, 6.5, -0.5, -6.5);
    const QPainterPath shape = KitShapes::roundedRect(face, 8);
    p.fillPath(shape, resolve(OrluneColors::surfaceRaised));
    paintHoverWash(p, shape);
    p.setPen(QPen(resolve(OrluneColors::controlStroke), 1));
    p.drawPath(shape);
    const QColor ink = resolve(destructive_ ? OrluneColors::danger : OrluneColors::textPrimary,
                               isEnabled() ? 1.0 : 0.45);
    if (busy_) {
        KitPainting::drawSpinner(p, face.center(), 6, ink, 0.0);
        return;
    }
    KitPainting::drawLine(p, face, title_, valueFont(), ink, Qt::AlignCenter);
}

SettingsSwitch::SettingsSwitch(QWidget* parent)
    : KitButton(parent) {
    setCheckable(true);
    setPressStyle(std::nullopt);
    setFocusRing(OrluneRadius::pill);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    KitAccessibility::setRole(this, QAccessible::CheckBox);
}

QSize SettingsSwitch::sizeHint() const {
    return QSize(44, 26);
}

void SettingsSwitch::paintButton(QPainter& p, const QRectF& rect) {
    const QRectF track(rect.left(), rect.center().y() - 12, 44, 24);
    const double opacity = isEnabled() ? 1.0 : 0.45;
    p.fillPath(KitShapes::capsule(track), isChecked()
                                              ? resolve(OrluneColors::accent, opacity)
                                              : resolve(OrluneColors::surfaceMuted, opacity));
    p.setPen(QPen(resolve(OrluneColors::controlStroke, opacity), 1));
    p.drawPath(KitShapes::capsule(track.adjusted(0.5, 0.5, -0.5, -0.5)));
    const double knob = 18;
    const double x = isChecked() ? track.right() - knob - 3 : track.left() + 3;
    const QRectF knobRect(x, track.center().y() - knob / 2, knob, knob);
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? resolve(OrluneColors::onAccent, opacity)
                           : resolve(OrluneColors::textTertiary, opacity));
    p.drawEllipse(knobRect);
}

SettingsToggleRow::SettingsToggleRow(const QString& title, const std::optional<QString>& subtitle,
                                     Binding<bool> isOn, QWidget* parent)
    : SettingsRowChrome(parent) {
    label_ = new SettingsRowLabel(title, subtitle, this);
    switch_ = new SettingsSwitch(this);
    switch_->setChecked(isOn.get ? isOn.get() : false);
    KitAccessibility::setLabel(switch_,
                               subtitle ? title + QStringLiteral(", ") + *subtitle : title);
    KitAccessibility::setValue(switch_,
                               switch_->isChecked() ? QStringLiteral("On") : QStringLiteral("Off"));
    switch_->setAction([this, isOn] {
        KitAccessibility::setValue(switch_, switch_->isChecked() ? QStringLiteral("On")
                                                                 : QStringLiteral("Off"));
        if (isOn.set) {
            isOn.set(switch_->isChecked());
        }
    });
    trailingLayout(this, label_, switch_);
}

SettingsValueRow::SettingsValueRow(const QString& title, const QString& value, QWidget* parent)
    : SettingsRowChrome(parent) {
    label_ = new SettingsRowLabel(title, std::nullopt, this);
    value_ = new KitLabel(value, valueFont(), OrluneColors::textSecondary, this);
    value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Read as one line: the title and its value.
    KitAccessibility::setLabel(this, title + QStringLiteral(": ") + value);
    trailingLayout(this, label_, value_);
}

SettingsActionRow::SettingsActionRow(const QString& title, const std::optional<QString>& subtitle,
                                     const QString& actionTitle, bool destructive,
                                     std::function<void()> action, QWidget* parent)
    : SettingsRowChrome(parent) {
    label_ = new SettingsRowLabel(title, subtitle, this);
    if (!actionTitle.isEmpty()) {
        button_ = new SettingsPushButton(actionTitle, destructive, std::move(action), this);
        KitAccessibility::setHint(button_, title);
    }
    trailingLayout(this, label_, button_);
}

SettingsLinkRow::SettingsLinkRow(const QString& title, const std::optional<QString>& subtitle,
                                 QUrl url, Opener opener, QWidget* parent)
    : SettingsRowChrome(parent)
    , url_(std::move(url)) {
    auto* label = new SettingsRowLabel(title, subtitle, this);
    auto* link =
        new KitTextButton(QStringLiteral("Open"), valueFont(), OrluneColors::accent, nullptr, this);
    link->setMinimumHitTarget(kMinimumHit);
    link->setFocusRing(8);
    link->setAction([target = url_, opener = std::move(opener)] {
        if (opener) {
            opener(target);
        } else {
            QDesktopServices::openUrl(target);
        }
    });
    KitAccessibility::setLabel(link, QStringLiteral("Open ") + title +
                                         QStringLiteral(" in your browser"));
    KitAccessibility::setRole(link, QAccessible::Link);
    link_ = link;
    trailingLayout(this, label, link_);
}

SettingsTextFieldRow::SettingsTextFieldRow(const QString& title, const QString& placeholder,
                                           Binding<std::string> text, QWidget* parent)
    : SettingsRowChrome(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kRowPadding, kRowPadding, kRowPadding, kRowPadding);
    column->setSpacing(8);
    column->addWidget(new SettingsRowLabel(title, std::nullopt, this));
    field_ = new QLineEdit(this);
    field_->setFont(valueFont());
    field_->setPlaceholderText(placeholder);
    field_->setAccessibleName(title);
    new FocusRing(field_, 8);
    field_->setText(QString::fromStdString(text.get ? text.get() : std::string()));
    connect(field_, &QLineEdit::textEdited, this, [text](const QString& value) {
        if (text.set) {
            text.set(value.toStdString());
        }
    });
    column->addWidget(field_);
}

SettingsPickerRow::SettingsPickerRow(const QString& title, std::string selection,
                                     std::vector<Option> options,
                                     std::function<void(const std::string&)> onSelect,
                                     QWidget* parent)
    : SettingsRowChrome(parent)
    , selection_(std::move(selection))
    , options_(std::move(options)) {
    picker_ = new QComboBox(this);
    picker_->setFont(valueFont());
    picker_->setMinimumWidth(180);
    picker_->setMaximumWidth(280);
    picker_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    picker_->setAccessibleName(title);
    new FocusRing(picker_, 8);
    // On Linux a combo box is read by its entry and labelled by its title through the relation.
    auto* label = new KitFieldLabel(title, titleFont(), OrluneColors::textPrimary, picker_, this);
    for (const Option& option : options_) {
        picker_->addItem(option.name, QString::fromStdString(option.id));
    }
    showSelection();
    connect(picker_, &QComboBox::activated, this, [this, onSelect](int index) {
        const std::string id = picker_->itemData(index).toString().toStdString();
        // The caller decides what is shown: until it rebuilds the row, the old entry stays.
        showSelection();
        if (onSelect) {
            onSelect(id);
        }
    });
    trailingLayout(this, label, picker_);
}

void SettingsPickerRow::showSelection() {
    const int index = picker_->findData(QString::fromStdString(selection_));
    picker_->setCurrentIndex(index);
}

SettingsExclusiveChoiceRow::SettingsExclusiveChoiceRow(
    const QString& title, const std::optional<QString>& subtitle,
    std::vector<ExclusiveChoiceOption> options, std::string selectedID,
    std::function<void(const std::string&)> onSelect, QWidget* parent)
    : SettingsRowChrome(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kRowPadding, kRowPadding, kRowPadding, kRowPadding);
    column->setSpacing(12);
    column->addWidget(new SettingsRowLabel(title, subtitle, this));
    group_ = new ExclusiveChoiceGroup(std::move(options), std::move(selectedID),
                                      std::move(onSelect), this);
    group_->setAccessibleName(title);
    column->addWidget(group_);
}

SettingsLayoutRow::SettingsLayoutRow(const QString& title, Binding<LibraryLayout> layout,
                                     QWidget* parent)
    : SettingsRowChrome(parent) {
    auto* label = new SettingsRowLabel(title, std::nullopt, this);
    switcher_ = new LayoutSwitcher(std::move(layout), this);
    switcher_->widget()->setFixedWidth(150);
    switcher_->widget()->setAccessibleName(title);
    trailingLayout(this, label, switcher_->widget());
}

namespace {

constexpr double kSymbolFrame = 26;
constexpr double kStackGap = 12;
constexpr double kChevron = 13;

} // namespace

SettingsDestinationRow::SettingsDestinationRow(QString title, QString summary,
                                               std::string systemImage,
                                               std::function<void()> action, QWidget* parent)
    : KitButton(parent)
    , title_(std::move(title))
    , summary_(std::move(summary))
    , systemImage_(std::move(systemImage)) {
    setAction(std::move(action));
    setPressStyle(std::nullopt);
    setFocusRing(16);
    KitAccessibility::setLabel(this, title_ + QStringLiteral(", ") + summary_);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

double SettingsDestinationRow::textWidth(double width) const {
    return std::max(40.0, width - 2 * kRowPadding - kSymbolFrame - 2 * kStackGap - kChevron);
}

int SettingsDestinationRow::heightForWidth(int width) const {
    const double text = KitPainting::wrappedHeight(title_, titleFont(), textWidth(width)) + 2 +
                        KitPainting::wrappedHeight(summary_, subtitleFont(), textWidth(width));
    return static_cast<int>(std::ceil(std::max(text, kSymbolFrame) + 2 * kRowPadding));
}

QSize SettingsDestinationRow::sizeHint() const {
    return QSize(420, heightForWidth(420));
}

QSize SettingsDestinationRow::minimumSizeHint() const {
    return QSize(200, heightForWidth(200));
}

void SettingsDestinationRow::paintButton(QPainter& p, const QRectF& rect) {
    const QPainterPath shape = KitShapes::roundedRect(rect, 16);
    paintHoverWash(p, shape);
    const QRectF inner = rect.adjusted(kRowPadding, kRowPadding, -kRowPadding, -kRowPadding);
    const QRectF symbol(inner.left(), inner.center().y() - kSymbolFrame / 2, kSymbolFrame,
                        kSymbolFrame);
    OrluneSymbols::paint(p, symbol, systemImage_, 16, QFont::DemiBold,
                         resolve(OrluneColors::accent));
    const double width = textWidth(rect.width());
    const double titleHeight = KitPainting::wrappedHeight(title_, titleFont(), width);
    const double summaryHeight = KitPainting::wrappedHeight(summary_, subtitleFont(), width);
    const double top = inner.center().y() - (titleHeight + 2 + summaryHeight) / 2;
    const double left = symbol.right() + kStackGap;
    KitPainting::drawWrapped(p, QRectF(left, top, width, titleHeight), title_, titleFont(),
                             resolve(OrluneColors::textPrimary));
    KitPainting::drawWrapped(p, QRectF(left, top + titleHeight + 2, width, summaryHeight), summary_,
                             subtitleFont(), resolve(OrluneColors::textTertiary));
    const QRectF chevron(inner.right() - kChevron, inner.center().y() - kChevron / 2, kChevron,
                         kChevron);
    OrluneSymbols::paint(p, chevron, "chevron.right", kChevron, QFont::DemiBold,
                         resolve(OrluneColors::textTertiary));
}

// --- Disclosure ---------------------------------------------------------------------------

SettingsDisclosureButton::SettingsDisclosureButton(QString title, Look look, QWidget* parent)
    : KitButton(parent)
    , title_(std::move(title))
    , look_(std::move(look)) {
    setCheckable(true);
    setPressStyle(std::nullopt);
    setFocusRing(8);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    KitAccessibility::setLabel(this, title_);
    KitAccessibility::setExpanded(this, false);
    connect(this, &QAbstractButton::toggled, this,
            [this](bool open) { KitAccessibility::setExpanded(this, open); });
}

QSize SettingsDisclosureButton::sizeHint() const {
    const QSizeF text = KitPainting::lineSize(title_, look_.font);
    return {static_cast<int>(std::ceil(text.width())) + 28,
            std::max(44, static_cast<int>(std::ceil(text.height())))};
}

void SettingsDisclosureButton::paintButton(QPainter& painter, const QRectF& rect) {
    const double size = std::max(9.0, look_.font.pointSizeF() - 2);
    const QPixmap chevron =
        OrluneSymbols::pixmap(isChecked() ? "chevron.down" : "chevron.right", size, QFont::DemiBold,
                              resolve(look_.chevron), devicePixelRatioF());
    const QSizeF logical = chevron.size() / chevron.devicePixelRatio();
    painter.drawPixmap(QPointF(rect.left() + 2, rect.center().y() - logical.height() / 2), chevron);
    KitPainting::drawLine(painter, rect.adjusted(22, 0, 0, 0), title_, look_.font,
                          resolve(look_.title), Qt::AlignLeft | Qt::AlignVCenter);
}

} // namespace orlune
