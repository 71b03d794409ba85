#pragma once

#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <string>

namespace orlune {

// Three figures side by side at the head of the history: the words dictated on the day, the
// typing time that saved, and the day streak, each with its symbol and caption, divided by thin
// rules. A long figure shrinks (to 0.6 of its size) before it is cut; the three columns keep
// equal widths. Read as one element, a sentence of all three. GUI thread.
class DailyStatsCard final : public QWidget {
    Q_OBJECT

public:
    struct Column {
        std::string symbol;
        QString figure;
        QString caption;
        bool operator==(const Column&) const = default;
    };

    // `timeSaved` is shown as it is (already formatted).
    DailyStatsCard(std::int64_t words, std::string timeSaved, std::int64_t streak,
                   QWidget* parent = nullptr);

    void setFigures(std::int64_t words, std::string timeSaved, std::int64_t streak);
    // The words, time-saved and streak columns, in that order.
    const std::array<Column, 3>& columns() const { return columns_; }
    // "Today: 76 words dictated, 1.5 min saved versus typing, 3-day streak".
    static QString spokenSentence(std::int64_t words, const std::string& timeSaved,
                                  std::int64_t streak);
    static std::array<Column, 3> columnsFor(std::int64_t words, const std::string& timeSaved,
                                            std::int64_t streak);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr double kDividerHeight = 34;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::array<Column, 3> columns_;
};

} // namespace orlune
