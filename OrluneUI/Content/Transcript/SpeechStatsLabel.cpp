#include "OrluneUI/Content/Transcript/SpeechStatsLabel.hpp"

#include "Core/Stats/SpeechStats.hpp"
#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/OrluneIconSize.hpp"
#include "OrluneUI/Kit/OrluneIconWeight.hpp"
#include "OrluneUI/Kit/OrluneSpacing.hpp"
#include "OrluneUI/Kit/SymbolView.hpp"

#include <QHBoxLayout>

namespace orlune {

SpeechStatsLabel::SpeechStatsLabel(std::int64_t words, std::optional<std::int64_t> wpm,
                                   KitColor tint, QWidget* parent)
    : QWidget(parent) {
    KitAccessibility::setRole(this, QAccessible::StaticText);
    KitAccessibility::setCombined(this, true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(static_cast<int>(OrluneSpacing::xxs));
    symbol_ = new SymbolView("text.word.spacing", OrluneIconSize::xxs, OrluneIconWeight::standard,
                             tint, this);
    row->addWidget(symbol_);
    text_ = new KitLabel(QString(), OrluneFonts::caption(), tint, this);
    text_->setLines(KitLabel::Lines::oneLineElideEnd);
    text_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    row->addWidget(text_);
    setValues(words, wpm);
}

void SpeechStatsLabel::setValues(std::int64_t words, std::optional<std::int64_t> wpm) {
    const QString line = QString::fromStdString(SpeechStats::summary(words, wpm));
    text_->setText(line);
    KitAccessibility::setLabel(this, line);
    updateGeometry();
}

QString SpeechStatsLabel::summary() const {
    return text_->text();
}

} // namespace orlune
