#pragma once

#include "Core/Records/LibraryLayout.hpp"
#include "OrluneFeatures/Library/LibraryCardData.hpp"
#include "OrluneSpeech/Audio/AudioFilePlayerOpening.hpp"
#include "OrluneUI/Content/Library/LibraryCardPainter.hpp"

#include <QWidget>
#include <functional>
#include <memory>

namespace orlune {

class AudioPlayerView;

// One library item as a card, where a single card is placed (lists use LibraryCardDelegate,
// which draws the same card): the heading with the pin, the preview, the meta line and, in the
// list layout, the inline player and the polished hint. With `onTap` the card is a button: a
// click inside its rounded outline (off the player), Space or Return call it, and it is read
// with the hint "Opens note details" or "Opens dictation details"; without, it is not
// interactive. GUI thread.
class LibraryCard final : public QWidget {
    Q_OBJECT

public:
    LibraryCard(LibraryCardData data, LibraryLayout layout, std::function<void()> onTap,
                QWidget* parent = nullptr,
                std::shared_ptr<AudioFilePlayerOpening> playback = nullptr);

    // New values in the same place; the player keeps playing when its recording is the same.
    void setCard(LibraryCardData data, LibraryLayout layout);
    const LibraryCardData& data() const { return data_; }
    LibraryLayout layout() const { return layout_; }
    // The inline player, when this layout shows one.
    AudioPlayerView* player() const { return player_; }
    LibraryCardGeometry cardGeometry() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    void apply();
    void placePlayer();

    LibraryCardData data_;
    LibraryLayout layout_;
    std::function<void()> onTap_;
    std::shared_ptr<AudioFilePlayerOpening> playback_;
    AudioPlayerView* player_ = nullptr;
};

} // namespace orlune
