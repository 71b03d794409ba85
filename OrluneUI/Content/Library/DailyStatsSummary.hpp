#pragma once

#include "Core/Base/Date.hpp"
#include "Core/Records/Dictation.hpp"

#include <QWidget>
#include <vector>

namespace orlune {

class DailyStatsCard;

// The daily statistics of the history: the day's words, the typing time they saved and the
// streak, computed from all the dictations in the user's time zone each time the inputs are
// set, and shown in a DailyStatsCard. GUI thread.
// (No Q_OBJECT: it has no signals, and moc cannot read the records' headers.)
class DailyStatsSummary final : public QWidget {
public:
    struct Inputs {
        std::vector<Dictation> dictations;
        // Any moment of the day reported on.
        Date day;
        bool operator==(const Inputs&) const = default;
    };

    explicit DailyStatsSummary(Inputs inputs, QWidget* parent = nullptr);

    // Computes afresh, also when the values are the same.
    void setInputs(Inputs inputs);
    const Inputs& inputs() const { return inputs_; }
    DailyStatsCard* card() const { return card_; }

private:
    void recompute();

    Inputs inputs_;
    DailyStatsCard* card_ = nullptr;
};

} // namespace orlune
