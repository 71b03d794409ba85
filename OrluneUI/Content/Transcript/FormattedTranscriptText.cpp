#include "OrluneUI/Content/Transcript/FormattedTranscriptText.hpp"

#include "Core/Text/CharacterClass.hpp"
#include "Core/Text/Lines.hpp"
#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"

#include <unicode/utf8.h>

#include <QFontMetricsF>
#include <QPainter>
#include <array>
#include <cmath>

namespace orlune {
namespace {

// Horizontal white space (spaces, tabs and the other space separators; not line breaks) off
// both ends.
std::string_view trimmedOfSpaces(std::string_view s) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(s.data());
    const auto length = static_cast<std::int32_t>(s.size());
    std::int32_t start = -1;
    std::int32_t end = 0;
    for (std::int32_t at = 0; at < length;) {
        const std::int32_t here = at;
        UChar32 c = 0;
        U8_NEXT(bytes, at, length, c);
        if (c < 0 || !text::isWhitespace(c)) {
            if (start < 0) {
                start = here;
            }
            end = at;
        }
    }
    if (start < 0) {
        return {};
    }
    return s.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

QString q(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QString bullet() {
    return QStringLiteral("\u2022");
}

} // namespace

std::optional<std::string> FormattedTranscriptText::listItemText(std::string_view line) {
    const std::string_view trimmed = trimmedOfSpaces(line);
    static constexpr std::array<std::string_view, 3> markers{"\u2022 ", "- ", "* "};
    for (const std::string_view marker : markers) {
        if (trimmed.starts_with(marker)) {
            return std::string(trimmed.substr(marker.size()));
        }
    }
    return std::nullopt;
}

std::optional<std::vector<FormattedTranscriptText::Row>>
FormattedTranscriptText::rows(std::string_view text) {
    const std::vector<std::string_view> lines = text::splitAtLineFeeds(text);
    std::vector<Row> out;
    bool anyItem = false;
    for (const std::string_view line : lines) {
        if (std::optional<std::string> item = listItemText(line)) {
            anyItem = true;
            out.push_back({Row::Kind::bullet, std::move(*item)});
        } else if (!trimmedOfSpaces(line).empty()) {
            out.push_back({Row::Kind::paragraph, std::string(line)});
        }
    }
    if (!anyItem) {
        return std::nullopt;
    }
    return out;
}

FormattedTranscriptText::FormattedTranscriptText(std::string text, QFont font, KitColor color,
                                                 QWidget* parent)
    : QWidget(parent)
    , text_(std::move(text))
    , font_(std::move(font))
    , color_(color)
    , rows_(rows(text_)) {
    KitAccessibility::setRole(this, QAccessible::StaticText);
    KitAccessibility::setLabel(this, q(text_));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

double FormattedTranscriptText::layOut(double width, QPainter* p) const {
    const QFontMetricsF m(font_);
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
    const auto block = [&](const QRectF& box, const QString& text, const QColor& color) {
        const QRectF used =
            m.boundingRect(QRectF(box.left(), box.top(), box.width(), 1e6), flags, text);
        const double height = std::max(used.height(), m.height());
        if (p != nullptr) {
            p->setPen(color);
            p->drawText(QRectF(box.left(), box.top(), box.width(), height), flags, text);
        }
        return height;
    };
    const Appearance a = KitEnvironment::appearance(this);
    const QColor textColor = color_.resolve(a);
    if (p != nullptr) {
        p->setFont(font_);
    }
    if (!rows_) {
        return block(QRectF(0, 0, width, 0), q(text_), textColor);
    }
    const double bulletWidth = m.horizontalAdvance(bullet());
    double y = 0;
    for (std::size_t i = 0; i < rows_->size(); ++i) {
        if (i > 0) {
            y += kRowSpacing;
        }
        const Row& row = (*rows_)[i];
        if (row.kind == Row::Kind::bullet) {
            // The bullet and the item share the first line's baseline: same font, same top.
            if (p != nullptr) {
                p->setPen(OrluneColors::accent.resolve(a));
                p->drawText(QPointF(0, y + m.ascent()), bullet());
            }
            const double left = bulletWidth + kBulletSpacing;
            y += block(QRectF(left, y, std::max(1.0, width - left), 0), q(row.text), textColor);
        } else {
            y += block(QRectF(0, y, width, 0), q(row.text), textColor);
        }
    }
    return y;
}

QSize FormattedTranscriptText::sizeHint() const {
    const int width = 480;
    return {width, heightForWidth(width)};
}

int FormattedTranscriptText::heightForWidth(int width) const {
    return static_cast<int>(std::ceil(layOut(std::max(1, width), nullptr)));
}

void FormattedTranscriptText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    layOut(width(), &p);
}

} // namespace orlune
