#include "OrluneUI/Content/Library/DailyStatsSummary.hpp"

#include "Core/Stats/DailyStats.hpp"
#include "Core/Time/CalendarDay.hpp"
#include "OrluneUI/Content/Library/DailyStatsCard.hpp"

#include <QVBoxLayout>

namespace orlune {

DailyStatsSummary::DailyStatsSummary(Inputs inputs, QWidget* parent)
    : QWidget(parent)
    , inputs_(std::move(inputs)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    card_ = new DailyStatsCard(0, "0s", 0, this);
    layout->addWidget(card_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    recompute();
}

void DailyStatsSummary::setInputs(Inputs inputs) {
    inputs_ = std::move(inputs);
    recompute();
}

void DailyStatsSummary::recompute() {
    // The user's time zone as it is now, read at every evaluation.
    const DailyStats stats =
        DailyStats::compute(inputs_.dictations, inputs_.day, CalendarDay::systemZone());
    card_->setFigures(stats.wordsToday, stats.savedTimeText(), stats.streakDays);
}

} // namespace orlune
