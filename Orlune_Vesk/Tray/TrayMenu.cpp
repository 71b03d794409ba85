#include "Orlune_Vesk/Tray/TrayMenu.hpp"

#include "OrluneUI/Kit/KitShapes.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneSymbols.hpp"

#include <QAction>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QSystemTrayIcon>
#include <algorithm>

namespace orlune {

namespace {

// The glyph in the light hero ink on the application's dark plate, at the tray's sizes.
QIcon drawnIcon(bool warning) {
    const QColor plate = OrluneColors::heroSurface.resolve(Appearance::dark);
    const QColor ink = warning ? OrluneColors::heroWarning.resolve(Appearance::dark)
                               : OrluneColors::heroText.resolve(Appearance::dark);
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(KitShapes::roundedRect(QRectF(0, 0, size, size), size * 0.22), plate);
        const int inner = std::max(10, static_cast<int>(size * 0.7));
        const QPixmap glyph = OrluneSymbols::pixmap(
            warning ? "exclamationmark.triangle.fill" : "mic.fill", inner, QFont::Normal, ink, 1.0);
        if (glyph.isNull()) {
            // Without the kit's symbols: a plain dot, so the tray still has something to show.
            painter.setBrush(ink);
            painter.setPen(Qt::NoPen);
            painter.drawEllipse(QRectF(size * 0.3, size * 0.3, size * 0.4, size * 0.4));
        } else {
            painter.drawPixmap((size - glyph.width()) / 2, (size - glyph.height()) / 2, glyph);
        }
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

QIcon TrayMenu::icon(bool warning) {
    return QIcon::fromTheme(QString::fromUtf8(warning ? kWarningIconName : kIconName),
                            drawnIcon(warning));
}

TrayMenu::TrayMenu(Actions actions, QObject* parent)
    : QObject(parent)
    , actions_(std::move(actions))
    , menu_(new QMenu()) {
    status_ = menu_->addAction(QString());
    status_->setEnabled(false);
    menu_->addSeparator();
    toggle_ = menu_->addAction(QStringLiteral("Start Dictation"));
    cancel_ = menu_->addAction(QStringLiteral("Cancel Dictation"));
    cancel_->setVisible(false);
    sendAgain_ = menu_->addAction(QStringLiteral("Send again"));
    discard_ = menu_->addAction(QStringLiteral("Discard"));
    sendAgain_->setVisible(false);
    discard_->setVisible(false);
    menu_->addSeparator();
    QAction* openWindow = menu_->addAction(QStringLiteral("Open Orlune"));
    QAction* openSettings = menu_->addAction(QStringLiteral("Open Settings\u2026"));
    openWindow->setVisible(static_cast<bool>(actions_.openWindow));
    openSettings->setVisible(static_cast<bool>(actions_.openSettings));
    import_ = menu_->addAction(QStringLiteral("Import Audio File\u2026"));
    import_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I));
    cancelImport_ = menu_->addAction(QStringLiteral("Cancel Import"));
    cancelImport_->setVisible(false);
    menu_->addSeparator();
    QAction* quit = menu_->addAction(QStringLiteral("Quit Orlune"));
    // Identifiers for tools that find controls by them (accessibility bridges that expose them).
    menu_->setObjectName(QStringLiteral("trayMenu"));
    status_->setObjectName(QStringLiteral("trayStatus"));
    toggle_->setObjectName(QStringLiteral("toggleDictation"));
    cancel_->setObjectName(QStringLiteral("cancelDictation"));
    sendAgain_->setObjectName(QStringLiteral("sendAgain"));
    discard_->setObjectName(QStringLiteral("discard"));
    openWindow->setObjectName(QStringLiteral("openWindow"));
    openSettings->setObjectName(QStringLiteral("openSettings"));
    import_->setObjectName(QStringLiteral("importAudio"));
    cancelImport_->setObjectName(QStringLiteral("cancelImport"));
    quit->setObjectName(QStringLiteral("quit"));
    connect(openWindow, &QAction::triggered, this, [this] {
        if (actions_.openWindow) {
            actions_.openWindow();
        }
    });
    connect(openSettings, &QAction::triggered, this, [this] {
        if (actions_.openSettings) {
            actions_.openSettings();
        }
    });
    connect(toggle_, &QAction::triggered, this, [this] {
        if (actions_.toggleDictation) {
            actions_.toggleDictation();
        }
    });
    connect(cancel_, &QAction::triggered, this, [this] {
        if (actions_.cancelDictation) {
            actions_.cancelDictation();
        }
    });
    connect(sendAgain_, &QAction::triggered, this, [this] {
        if (actions_.sendKeptUploadAgain) {
            actions_.sendKeptUploadAgain();
        }
    });
    connect(discard_, &QAction::triggered, this, [this] {
        if (actions_.discardKeptUpload) {
            actions_.discardKeptUpload();
        }
    });
    connect(import_, &QAction::triggered, this, [this] {
        if (actions_.importAudio) {
            actions_.importAudio();
        }
    });
    connect(cancelImport_, &QAction::triggered, this, [this] {
        if (actions_.cancelImport) {
            actions_.cancelImport();
        }
    });
    connect(quit, &QAction::triggered, this, [this] {
        if (actions_.quit) {
            actions_.quit();
        }
    });
}

TrayMenu::~TrayMenu() {
    delete icon_;
    delete menu_;
}

bool TrayMenu::show() {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        return false;
    }
    if (icon_ == nullptr) {
        icon_ = new QSystemTrayIcon(icon(warning_));
        icon_->setToolTip(QStringLiteral("Orlune"));
        icon_->setContextMenu(menu_);
        connect(icon_, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    // The context menu opens by itself; a click or a double click opens the
                    // panel.
                    if (reason == QSystemTrayIcon::Trigger ||
                        reason == QSystemTrayIcon::DoubleClick) {
                        activate();
                    }
                });
    }
    icon_->show();
    return true;
}

void TrayMenu::showMessage(const QString& title, const QString& text) {
    if (icon_ != nullptr && icon_->isVisible()) {
        icon_->showMessage(title, text, icon(warning_), 10000);
    }
}

void TrayMenu::activate() {
    if (actions_.activated) {
        actions_.activated(icon_ != nullptr ? icon_->geometry() : QRect());
    }
}

void TrayMenu::setStatus(const QString& status) {
    status_->setText(status);
    if (icon_ != nullptr) {
        icon_->setToolTip(QStringLiteral("Orlune \u00B7 ") + status);
    }
}

void TrayMenu::setWarning(bool warning) {
    if (warning == warning_) {
        return;
    }
    warning_ = warning;
    if (icon_ != nullptr) {
        icon_->setIcon(icon(warning_));
    }
}

void TrayMenu::setRunning(bool running) {
    toggle_->setText(running ? QStringLiteral("Finish Dictation")
                             : QStringLiteral("Start Dictation"));
    cancel_->setVisible(running);
}

void TrayMenu::setImportEnabled(bool enabled) {
    import_->setEnabled(enabled);
}

void TrayMenu::setImportCancellable(bool cancellable) {
    cancelImport_->setVisible(cancellable);
}

void TrayMenu::setKeptUpload(bool offered, bool actionable) {
    for (QAction* action : {sendAgain_, discard_}) {
        action->setVisible(offered);
        action->setEnabled(actionable);
    }
}

} // namespace orlune
