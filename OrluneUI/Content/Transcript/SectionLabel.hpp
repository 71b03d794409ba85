#pragma once

#include <QWidget>
#include <optional>
#include <string>

namespace orlune {

class KitLabel;
class SymbolView;

// The small upper-case heading above a card or a group: an optional symbol, 8 points before
// the heading upper-cased (locale-independent), in the caption font with 0.8 points of
// tracking, in the tertiary text colour; it takes the offered width, leading-aligned. Read as
// a heading with the text as given. GUI thread.
class SectionLabel final : public QWidget {
    Q_OBJECT

public:
    SectionLabel(std::string text, std::optional<std::string> icon, QWidget* parent = nullptr);

    KitLabel* textLabel() const { return text_; }
    // Null without an icon.
    SymbolView* iconView() const { return icon_; }

private:
    KitLabel* text_;
    SymbolView* icon_ = nullptr;
};

} // namespace orlune
