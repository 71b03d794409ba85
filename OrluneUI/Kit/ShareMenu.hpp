#pragma once

#include <QByteArray>
#include <QImage>
#include <QMenu>
#include <QString>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace orlune {

class ClipboardWriting;

// Where shared things go besides the clipboard: a file the user picks, and the desktop's
// default application.
class ShareDestinations {
public:
    virtual ~ShareDestinations() = default;
    // The file the user picks to save into, or none when they cancel.
    virtual std::optional<std::filesystem::path>
    chooseSaveFile(QWidget* parent, const QString& suggestedName, const QString& filter) = 0;
    // Hands `file` to the default application for its type; false when none took it.
    virtual bool openWithDefaultApplication(const std::filesystem::path& file) = 0;
    // Tells the user that sharing did not work.
    virtual void reportFailure(QWidget* parent, const QString& message) = 0;

    // QFileDialog (it follows the desktop's portal where one runs), QDesktopServices (xdg-open)
    // and a warning box.
    static std::shared_ptr<ShareDestinations> desktop();
};

// The clipboard and destinations that sharing inside a widget uses. Set on a widget for it and
// everything inside it (tests, the gallery); where nothing is set, the system clipboard, the
// desktop's destinations and ShareHandoff's folder.
struct ShareServices {
    std::shared_ptr<ClipboardWriting> clipboard;
    std::shared_ptr<ShareDestinations> destinations;
    // Where a copy handed to the default application is written (ShareHandoff::write).
    std::filesystem::path handoffFolder;

    static ShareServices of(const QWidget* widget);
    static void set(QWidget* widget, std::optional<ShareServices> services);
};

// What a share menu offers: a text, or an image that decoded (its bytes as they came, the
// decoded picture and the format's file extension).
struct ShareContent {
    enum class Kind {
        text,
        image,
    };
    Kind kind = Kind::text;
    std::string text;
    QImage image;
    QByteArray encoded;
    QString extension;
    // The suggested file name without extension.
    QString name;

    static ShareContent ofText(std::string text);
    static ShareContent ofImage(QImage image, QByteArray encoded, QString extension, QString name);
};

// The "Share…" menu that stands in for the platform's share sheet: Copy, Save as File… and
// Open in Default Application. Failures are told to the user through the destinations; a
// cancelled file choice is no failure. Entries carry the identifiers "share.copy",
// "share.saveAsFile" and "share.openInDefaultApplication". GUI thread.
class ShareMenu final : public QMenu {
    Q_OBJECT

public:
    ShareMenu(ShareContent content, QWidget* parent);

    void setContent(ShareContent content);
    const ShareContent& content() const { return content_; }

    // What the entries do; each returns whether it took effect.
    bool copy();
    bool saveAsFile();
    bool openInDefaultApplication();

    // Opens the menu under `anchor`.
    void popUpBelow(QWidget* anchor);

private:
    QByteArray bytes() const;
    QString fileName(const QString& base) const;
    ShareServices services() const;

    ShareContent content_;
};

} // namespace orlune
