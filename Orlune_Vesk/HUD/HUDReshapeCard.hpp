#pragma once

#include "Core/Async/Subscription.hpp"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

namespace orlune {

class HUDIconButton;
class ReshapeActionButton;
class ReshapePreview;
class TransformPreviewModel;

// The card above the pill while a reshape of the take runs or has run: the reshape preview
// (progress with cancel, the text with its actions and Paste, the image, the failure with
// retry, a setup reason without a settings button) and a close button that resets the reshape.
// 520 points wide, at most 270 high (260 for an image). GUI thread; follows the model's state.
class HUDReshapeCard final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 520;
    static constexpr const char* kPasteHelp =
        "Paste into the field you dictated into, if it is unchanged.";

    HUDReshapeCard(std::shared_ptr<TransformPreviewModel> reshape, bool canPaste,
                   std::function<void(std::string)> onPaste, QWidget* parent = nullptr);
    ~HUDReshapeCard() override;

    void setCanPaste(bool canPaste);
    ReshapePreview* preview() const { return preview_; }
    HUDIconButton* closeButton() const { return close_; }
    // Null unless a finished text offers it.
    ReshapeActionButton* pasteButton() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();

    std::shared_ptr<TransformPreviewModel> reshape_;
    bool canPaste_;
    std::function<void(std::string)> onPaste_;
    ReshapePreview* preview_;
    HUDIconButton* close_;
    QPointer<ReshapeActionButton> paste_;
    Subscription observation_;
};

} // namespace orlune
