#include "OrluneUI/Content/Reshape/ReshapeMenu.hpp"

#include "Core/Text/CaseMapping.hpp"
#include "Core/Text/Trimming.hpp"
#include "OrluneUI/Kit/FocusRing.hpp"
#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "OrluneUI/Kit/KitShapes.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/OrluneRadius.hpp"
#include "OrluneUI/Kit/PlatformLook.hpp"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace orlune {
namespace {

QString qs(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

ReshapePromptDialog::ReshapePromptDialog(QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("reshape.promptAlert"));
    setWindowTitle(QStringLiteral("Rewrite"));
    setAccessibleName(QStringLiteral("Rewrite"));
    setWindowModality(Qt::WindowModal);
    auto* stack = new QVBoxLayout(this);
    auto* title = new KitLabel(QStringLiteral("Rewrite"), OrluneFonts::headline(),
                               OrluneColors::textPrimary, this);
    stack->addWidget(title);
    message_ =
        new KitLabel(message(), OrluneFonts::subheadline(), OrluneColors::textSecondary, this);
    stack->addWidget(message_);
    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("reshape.prompt"));
    field_->setAccessibleName(QStringLiteral("Instruction"));
    field_->setPlaceholderText(QStringLiteral("Make it friendlier"));
    new FocusRing(field_, OrluneRadius::sm);
    stack->addWidget(field_);
    auto* buttons = new QDialogButtonBox(this);
    cancel_ = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel_->setObjectName(QStringLiteral("reshape.prompt.cancel"));
    send_ = buttons->addButton(QStringLiteral("Send"), QDialogButtonBox::AcceptRole);
    send_->setObjectName(QStringLiteral("reshape.prompt.send"));
    send_->setDefault(true);
    new FocusRing(cancel_, OrluneRadius::sm);
    new FocusRing(send_, OrluneRadius::sm);
    stack->addWidget(buttons);
    connect(field_, &QLineEdit::textChanged, this, [this] { refreshSend(); });
    connect(cancel_, &QPushButton::clicked, this, [this] {
        field_->clear();
        reject();
    });
    connect(send_, &QPushButton::clicked, this, [this] {
        if (!send_->isEnabled()) {
            return;
        }
        const std::string trimmed = text::trimmed(field_->text().toStdString());
        Q_EMIT sent(trimmed);
        field_->clear();
        accept();
    });
    // Drawn for the appearance of the place it opens from.
    PlatformLook::applyToWidget(this, KitEnvironment::appearance(this));
    // Escape, the window's close button and any other way out count as Cancel.
    connect(this, &QDialog::rejected, this, [this] { field_->clear(); });
    refreshSend();
}

QString ReshapePromptDialog::message() {
    return QStringLiteral("Say how to rewrite it, in up to %1 characters.")
        .arg(static_cast<qulonglong>(TextTransform::maxPromptLength));
}

void ReshapePromptDialog::showEvent(QShowEvent* event) {
    PlatformLook::applyToWidget(this, KitEnvironment::appearance(this));
    QDialog::showEvent(event);
}

void ReshapePromptDialog::refreshSend() {
    send_->setEnabled(TextTransform::custom(field_->text().toStdString()).isValid());
}

ReshapeMenu::ReshapeMenu(OnSelect onSelect, Label label, QWidget* parent,
                         const std::vector<TransformGroup>& groups)
    : KitButton(parent)
    , onSelect_(std::move(onSelect))
    , menu_(new QMenu(this))
    , dialog_(new ReshapePromptDialog(this)) {
    KitAccessibility::setIdentifier(this, QStringLiteral("reshape.menu"));
    KitAccessibility::setHint(
        this, QStringLiteral("Rewrite this text as a post, a message, a list or a diagram"));
    KitAccessibility::setRole(this, QAccessible::ButtonMenu);
    setPressStyle(PressableButtonStyle::silent());
    setFocusRing(OrluneRadius::lg);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    if (label) {
        label_ = label(this);
    }
    if (label_ != nullptr) {
        // The label only draws: clicks, focus and reading belong to the menu's button.
        label_->setAttribute(Qt::WA_TransparentForMouseEvents);
        label_->setFocusPolicy(Qt::NoFocus);
        for (QWidget* inside : label_->findChildren<QWidget*>()) {
            inside->setFocusPolicy(Qt::NoFocus);
        }
        row->addWidget(label_);
    }
    KitAccessibility::setCombined(this, true);
    // The label names the button for assistive technology; "Reshape" when it gives nothing.
    const QString name = label_ != nullptr ? label_->accessibleName() : QString();
    KitAccessibility::setLabel(this, name.isEmpty() ? QStringLiteral("Reshape") : name);
    menu_->setObjectName(QStringLiteral("reshape.menu.items"));
    build(menu_, groups);
    PlatformLook::applyToMenu(menu_, KitEnvironment::appearance(this));
    // Drawn for the appearance of the place it opens from.
    connect(menu_, &QMenu::aboutToShow, this,
            [this] { PlatformLook::applyToMenu(menu_, KitEnvironment::appearance(this)); });
    setAction([this] { openMenu(); });
    connect(dialog_, &ReshapePromptDialog::sent, this, [this](const std::string& prompt) {
        if (onSelect_) {
            onSelect_(TextTransform::custom(prompt));
        }
    });
}

QString ReshapeMenu::identifier(const TextTransform& transform) {
    switch (transform.kind()) {
    case TextTransform::Kind::custom:
        return QStringLiteral("reshape.rewrite");
    case TextTransform::Kind::linkedInPost:
        return QStringLiteral("reshape.linkedInPost");
    case TextTransform::Kind::slackMessage:
        return QStringLiteral("reshape.slackMessage");
    case TextTransform::Kind::layout:
        return QStringLiteral("reshape.layout.") + qs(rawValue(*transform.layoutValue()));
    case TextTransform::Kind::diagram:
        return QStringLiteral("reshape.diagram.") + qs(rawValue(*transform.diagramStyle()));
    }
    return {};
}

void ReshapeMenu::build(QMenu* into, const std::vector<TransformGroup>& groups) {
    for (const TransformGroup& group : groups) {
        if (group.asksForPrompt) {
            QAction* ask = into->addAction(QString::fromStdString(group.title) + QChar(0x2026));
            PlatformLook::setSymbol(ask, group.symbol);
            ask->setObjectName(QStringLiteral("reshape.rewrite"));
            connect(ask, &QAction::triggered, this, [this] { askForPrompt(); });
        } else if (group.variants.size() == 1) {
            addTransform(into, group.variants.front());
        } else {
            QMenu* sub = into->addMenu(QString::fromStdString(group.title));
            PlatformLook::setSymbol(sub->menuAction(), group.symbol);
            const QString id =
                QStringLiteral("reshape.") + QString::fromStdString(text::lowercased(group.title));
            sub->setObjectName(id);
            sub->menuAction()->setObjectName(id);
            for (const TextTransform& variant : group.variants) {
                addTransform(sub, variant);
            }
        }
    }
}

void ReshapeMenu::addTransform(QMenu* into, const TextTransform& transform) {
    QAction* item = into->addAction(qs(transform.title()));
    PlatformLook::setSymbol(item, transform.symbolName());
    item->setObjectName(identifier(transform));
    connect(item, &QAction::triggered, this, [this, transform] {
        if (onSelect_) {
            onSelect_(transform);
        }
    });
}

bool ReshapeMenu::isAskingForPrompt() const {
    return dialog_->isVisible();
}

std::string ReshapeMenu::prompt() const {
    return dialog_->field()->text().toStdString();
}

void ReshapeMenu::openMenu() {
    menu_->popup(mapToGlobal(QPoint(0, height())));
}

void ReshapeMenu::askForPrompt() {
    dialog_->open();
    dialog_->field()->setFocus();
}

QSize ReshapeMenu::sizeHint() const {
    return label_ != nullptr ? label_->sizeHint() : QSize(44, 44);
}

void ReshapeMenu::paintButton(QPainter& p, const QRectF& rect) {
    paintHoverWash(p, KitShapes::roundedRect(rect, OrluneRadius::lg));
}

} // namespace orlune
