#include "OrluneUI/Kit/ShareMenu.hpp"

#include "Core/Base/Uuid.hpp"
#include "Core/Paths/PrivateDirectory.hpp"
#include "OrluneUI/Kit/InheritedValue.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/OrluneClipboard.hpp"
#include "OrluneUI/Kit/PlatformLook.hpp"
#include "OrluneUI/Kit/ShareHandoff.hpp"

#include <QAction>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>
#include <string_view>
#include <system_error>

namespace orlune {
namespace {

constexpr InheritedValue<ShareServices> kServices("orlune.shareServices");

class DesktopShareDestinations final : public ShareDestinations {
public:
    std::optional<std::filesystem::path>
    chooseSaveFile(QWidget* parent, const QString& suggestedName, const QString& filter) override {
        const QString chosen =
            QFileDialog::getSaveFileName(parent, QStringLiteral("Save As"), suggestedName, filter);
        if (chosen.isEmpty()) {
            return std::nullopt;
        }
        return std::filesystem::path(chosen.toStdString());
    }

    bool openWithDefaultApplication(const std::filesystem::path& file) override {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(file)));
    }

    void reportFailure(QWidget* parent, const QString& message) override {
        QMessageBox::warning(parent, QStringLiteral("Share"), message);
    }
};

QString failureText(const QString& what, const std::error_code& error) {
    return what + QStringLiteral(": ") + QString::fromStdString(error.message()) + '.';
}

} // namespace

std::shared_ptr<ShareDestinations> ShareDestinations::desktop() {
    static const auto destinations = std::make_shared<DesktopShareDestinations>();
    return destinations;
}

ShareServices ShareServices::of(const QWidget* widget) {
    ShareServices s = kServices.find(widget).value_or(ShareServices{});
    if (!s.clipboard) {
        s.clipboard = OrluneClipboard::system();
    }
    if (!s.destinations) {
        s.destinations = ShareDestinations::desktop();
    }
    if (s.handoffFolder.empty()) {
        s.handoffFolder = ShareHandoff::defaultFolder();
    }
    return s;
}

void ShareServices::set(QWidget* widget, std::optional<ShareServices> services) {
    kServices.set(widget, std::move(services));
}

ShareContent ShareContent::ofText(std::string text) {
    ShareContent c;
    c.kind = Kind::text;
    c.text = std::move(text);
    c.extension = QStringLiteral("txt");
    c.name = QStringLiteral("Text");
    return c;
}

ShareContent ShareContent::ofImage(QImage image, QByteArray encoded, QString extension,
                                   QString name) {
    ShareContent c;
    c.kind = Kind::image;
    c.image = std::move(image);
    c.encoded = std::move(encoded);
    c.extension = std::move(extension);
    c.name = std::move(name);
    return c;
}

ShareMenu::ShareMenu(ShareContent content, QWidget* parent)
    : QMenu(parent)
    , content_(std::move(content)) {
    setObjectName(QStringLiteral("share.menu"));
    setTitle(QStringLiteral("Share…"));
    setAccessibleName(QStringLiteral("Share"));
    QAction* copyAction = addAction(QStringLiteral("Copy"), this, [this] { copy(); });
    copyAction->setObjectName(QStringLiteral("share.copy"));
    QAction* save = addAction(QStringLiteral("Save as File…"), this, [this] { saveAsFile(); });
    save->setObjectName(QStringLiteral("share.saveAsFile"));
    QAction* open = addAction(QStringLiteral("Open in Default Application"), this,
                              [this] { openInDefaultApplication(); });
    open->setObjectName(QStringLiteral("share.openInDefaultApplication"));
    PlatformLook::setSymbol(copyAction, "doc.on.doc");
    PlatformLook::setSymbol(save, "arrow.down.doc");
    PlatformLook::setSymbol(open, "square.and.arrow.up");
    // Drawn for the appearance of the place it opens from.
    connect(this, &QMenu::aboutToShow, this, [this] {
        PlatformLook::applyToMenu(
            this, KitEnvironment::appearance(parentWidget() != nullptr ? parentWidget() : this));
    });
}

void ShareMenu::setContent(ShareContent content) {
    content_ = std::move(content);
}

ShareServices ShareMenu::services() const {
    return ShareServices::of(parentWidget() != nullptr ? parentWidget() : this);
}

QByteArray ShareMenu::bytes() const {
    if (content_.kind == ShareContent::Kind::image) {
        return content_.encoded;
    }
    return QByteArray::fromStdString(content_.text);
}

QString ShareMenu::fileName(const QString& base) const {
    return base + '.' + content_.extension;
}

bool ShareMenu::copy() {
    const ShareServices s = services();
    const bool copied = content_.kind == ShareContent::Kind::image
                            ? s.clipboard->writeImage(content_.image)
                            : s.clipboard->writeText(content_.text);
    if (!copied) {
        s.destinations->reportFailure(parentWidget(),
                                      QStringLiteral("Couldn\u2019t put it on the clipboard."));
    }
    return copied;
}

bool ShareMenu::saveAsFile() {
    const ShareServices s = services();
    const QString filter = content_.kind == ShareContent::Kind::image
                               ? QStringLiteral("Images (*.%1)").arg(content_.extension)
                               : QStringLiteral("Text (*.txt)");
    const std::optional<std::filesystem::path> path =
        s.destinations->chooseSaveFile(parentWidget(), fileName(content_.name), filter);
    if (!path) {
        return false;
    }
    const QByteArray payload = bytes();
    std::error_code error;
    if (!writeFileAtomically(
            *path, std::string_view(payload.constData(), static_cast<std::size_t>(payload.size())),
            error)) {
        s.destinations->reportFailure(
            parentWidget(), failureText(QStringLiteral("Couldn\u2019t save the file"), error));
        return false;
    }
    return true;
}

bool ShareMenu::openInDefaultApplication() {
    const ShareServices s = services();
    std::error_code error;
    const QByteArray payload = bytes();
    const std::optional<std::filesystem::path> file = ShareHandoff::write(
        s.handoffFolder,
        fileName(QString::fromStdString(Uuid::random().uuidString())).toStdString(),
        std::string_view(payload.constData(), static_cast<std::size_t>(payload.size())), error);
    if (!file) {
        s.destinations->reportFailure(
            parentWidget(), failureText(QStringLiteral("Couldn\u2019t prepare the file"), error));
        return false;
    }
    if (!s.destinations->openWithDefaultApplication(*file)) {
        // Nothing reads it: no plain copy of the note stays behind.
        ShareHandoff::remove(*file);
        s.destinations->reportFailure(parentWidget(),
                                      QStringLiteral("No application on this computer opened it."));
        return false;
    }
    return true;
}

void ShareMenu::popUpBelow(QWidget* anchor) {
    popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
}

} // namespace orlune
