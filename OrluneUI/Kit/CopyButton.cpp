#include "OrluneUI/Kit/CopyButton.hpp"

#include "OrluneUI/Kit/CopyConfirmation.hpp"
#include "OrluneUI/Kit/OrluneClipboard.hpp"
#include "OrluneUI/Kit/OrluneRadius.hpp"

#include <QHBoxLayout>

namespace orlune {

CopyButton::CopyButton(std::string text, std::shared_ptr<CopyConfirmation> confirmation,
                       QWidget* label, QWidget* parent, std::shared_ptr<ClipboardWriting> clipboard)
    : KitButton(parent)
    , text_(std::move(text))
    , confirmation_(std::move(confirmation))
    , clipboard_(clipboard ? std::move(clipboard) : OrluneClipboard::system())
    , label_(label) {
    setPressStyle(std::nullopt);
    setFocusRing(OrluneRadius::lg);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (label_ != nullptr) {
        label_->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(label_);
    }
    setAction([this] { copy(); });
}

bool CopyButton::copy() {
    const bool copied = clipboard_->writeText(text_);
    // A failed write must not claim "Copied".
    if (copied && confirmation_) {
        confirmation_->show();
    }
    return copied;
}

QSize CopyButton::sizeHint() const {
    return label_ != nullptr ? label_->sizeHint() : QSize(44, 44);
}

} // namespace orlune
