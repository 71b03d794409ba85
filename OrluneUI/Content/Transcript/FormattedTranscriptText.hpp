#pragma once

#include "OrluneUI/Kit/KitColor.hpp"

#include <QFont>
#include <QString>
#include <QWidget>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlune {

// A finished transcript with light structure: when any line is a list item ("• ", "- " or
// "* " after the line's leading spaces) the text is laid out as rows 8 points apart, list
// items with an accent bullet and their text, other lines as paragraphs, blank lines dropped;
// otherwise it is one block of text as it stands. Shown verbatim, no markup. Read as the text.
// GUI thread.
class FormattedTranscriptText final : public QWidget {
    Q_OBJECT

public:
    struct Row {
        enum class Kind { bullet, paragraph };
        Kind kind = Kind::paragraph;
        std::string text;
        bool operator==(const Row&) const = default;
    };

    // The list-item text of one line: the rest after the marker, or none.
    static std::optional<std::string> listItemText(std::string_view line);
    // The rows of a text with at least one list item; none when it has no list item (it is
    // shown as one block).
    static std::optional<std::vector<Row>> rows(std::string_view text);

    FormattedTranscriptText(std::string text, QFont font, KitColor color,
                            QWidget* parent = nullptr);

    const std::string& text() const { return text_; }
    const std::optional<std::vector<Row>>& shownRows() const { return rows_; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    static constexpr double kRowSpacing = 8;
    static constexpr double kBulletSpacing = 8;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Height of the laid-out text at `width`; draws it when `painter` is given.
    double layOut(double width, QPainter* painter) const;

    std::string text_;
    QFont font_;
    KitColor color_;
    std::optional<std::vector<Row>> rows_;
};

} // namespace orlune
