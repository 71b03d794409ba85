#include "OrluneUI/Kit/OrluneClipboard.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

namespace orlune {

bool ClipboardWriting::writeImage(const QImage&) {
    return false;
}

bool OrluneClipboard::writeText(const std::string& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr) {
        return false;
    }
    const QString value = QString::fromStdString(text);
    // Plain text only: whatever was there (images, files, rich text) is gone.
    auto* data = new QMimeData;
    data->setText(value);
    clipboard->clear();
    clipboard->setMimeData(data);
    const QMimeData* now = clipboard->mimeData();
    return now != nullptr && now->hasText() && now->text() == value;
}

bool OrluneClipboard::writeImage(const QImage& image) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr || image.isNull()) {
        return false;
    }
    auto* data = new QMimeData;
    data->setImageData(image);
    clipboard->clear();
    clipboard->setMimeData(data);
    const QMimeData* now = clipboard->mimeData();
    return now != nullptr && now->hasImage() && !now->hasText();
}

bool OrluneClipboard::writeSelection(const std::string& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr || !clipboard->supportsSelection()) {
        return false;
    }
    const QString value = QString::fromStdString(text);
    clipboard->setText(value, QClipboard::Selection);
    return clipboard->text(QClipboard::Selection) == value;
}

void OrluneClipboard::giveBackSelection(const std::optional<std::string>& previous) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr || !clipboard->supportsSelection() || !clipboard->ownsSelection()) {
        return;
    }
    if (previous) {
        clipboard->setText(QString::fromStdString(*previous), QClipboard::Selection);
    } else {
        clipboard->clear(QClipboard::Selection);
    }
}

std::shared_ptr<ClipboardWriting> OrluneClipboard::system() {
    static const auto clipboard = std::make_shared<OrluneClipboard>();
    return clipboard;
}

bool OrluneClipboard::copy(const std::string& text) {
    return system()->writeText(text);
}

} // namespace orlune
