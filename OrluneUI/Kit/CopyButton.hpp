#pragma once

#include "OrluneUI/Kit/KitButton.hpp"

#include <memory>
#include <string>

namespace orlune {

class ClipboardWriting;
class CopyConfirmation;

// A button that puts its fixed text on the clipboard when clicked and then, only when the write
// took, starts the given confirmation. It shows the caller's label and adds no styling
// but the kit's focus ring.
class CopyButton final : public KitButton {
    Q_OBJECT

public:
    // `label` becomes the button's child; `confirmation` may be null; `clipboard` defaults to
    // the system clipboard.
    CopyButton(std::string text, std::shared_ptr<CopyConfirmation> confirmation, QWidget* label,
               QWidget* parent = nullptr, std::shared_ptr<ClipboardWriting> clipboard = nullptr);

    // Copies as a click does; returns whether the clipboard took the text.
    bool copy();
    QSize sizeHint() const override;

protected:
    void paintButton(QPainter&, const QRectF&) override {}

private:
    std::string text_;
    std::shared_ptr<CopyConfirmation> confirmation_;
    std::shared_ptr<ClipboardWriting> clipboard_;
    QWidget* label_;
};

} // namespace orlune
