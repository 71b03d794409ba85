#pragma once

#include "Core/Stats/TranscriptDiff.hpp"

#include <QString>
#include <QWidget>
#include <string_view>
#include <vector>

namespace orlune {

// What polishing changed, as one paragraph of words: kept words plain, added words in the
// accent colour, dropped words greyed and struck through. Line breaks and runs of spaces of the
// compared texts do not survive: runs are joined by single spaces. Read as the words with
// "inserted " and "removed " before the changed runs. GUI thread.
class DiffText final : public QWidget {
    Q_OBJECT

public:
    // One run of the drawn text: where it lies and what it is.
    struct Run {
        int start = 0;
        int length = 0;
        DiffSegment::Kind kind = DiffSegment::Kind::equal;
        bool operator==(const Run&) const = default;
    };
    struct Content {
        QString text;
        // The separating spaces belong to no run, so no strike runs across a gap.
        std::vector<Run> runs;
        QString spokenLabel;
        bool operator==(const Content&) const = default;
    };
    static Content content(const std::vector<DiffSegment>& segments);

    explicit DiffText(std::vector<DiffSegment> segments, QWidget* parent = nullptr);
    // The comparison of two versions of a text (TranscriptDiff::segments).
    DiffText(std::string_view earlier, std::string_view later, QWidget* parent = nullptr);

    const Content& shown() const { return content_; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Content content_;
};

} // namespace orlune
