#pragma once

#include "OrluneUI/Kit/KitColor.hpp"

#include <QWidget>
#include <cstdint>
#include <optional>

namespace orlune {

class KitLabel;
class SymbolView;

// A word count and an optional words-per-minute rate with a symbol, in the caller's colour:
// "250 words · 140 wpm" (SpeechStats::summary). One element for assistive technology, read as
// that line. GUI thread.
class SpeechStatsLabel final : public QWidget {
    Q_OBJECT

public:
    SpeechStatsLabel(std::int64_t words, std::optional<std::int64_t> wpm, KitColor tint,
                     QWidget* parent = nullptr);

    void setValues(std::int64_t words, std::optional<std::int64_t> wpm);
    QString summary() const;
    KitLabel* summaryLabel() const { return text_; }

private:
    SymbolView* symbol_;
    KitLabel* text_;
};

} // namespace orlune
