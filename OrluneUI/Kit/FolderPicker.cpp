#include "OrluneUI/Kit/FolderPicker.hpp"

#include "OrluneUI/Kit/FocusRing.hpp"
#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitButton.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "OrluneUI/Kit/KitPainting.hpp"
#include "OrluneUI/Kit/KitTextButton.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/OrluneIconSize.hpp"
#include "OrluneUI/Kit/OrluneIconWeight.hpp"
#include "OrluneUI/Kit/OrluneLayout.hpp"
#include "OrluneUI/Kit/OrluneRadius.hpp"
#include "OrluneUI/Kit/OrluneSymbols.hpp"
#include "OrluneUI/Kit/SymbolView.hpp"
#include "OrluneUI/Kit/UndoBanner.hpp"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>

namespace orlune {
namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

QFont commitFont() {
    return OrluneFonts::sans(15, QFont::DemiBold, TextStyle::body);
}

// "Done", "Add" and "Save": the plain text buttons of the sheet, with the kit's focus ring.
KitTextButton* commitButton(const QString& title, std::function<void()> action, QWidget* parent) {
    auto* button =
        new KitTextButton(title, commitFont(), OrluneColors::info, std::move(action), parent);
    button->setMinimumHitTarget(44);
    button->setFocusRing(OrluneRadius::lg);
    return button;
}

// A row whose trailing button sits at its edge keeps the button's focus ring inside it.
constexpr int kRingRoom = static_cast<int>(FocusRing::kOffset);

// One "Move to" row: symbol, title, and a check mark when marked; the whole row clicks.
class DestinationRow final : public KitButton {
public:
    DestinationRow(FolderPickerModel::Destination d, QWidget* parent)
        : KitButton(parent)
        , d_(std::move(d)) {
        setPressStyle(std::nullopt);
        setFocusRing(OrluneRadius::lg);
        KitAccessibility::setLabel(this, q(d_.title));
        setMinimumHeight(44);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return QSize(300, 44); }

protected:
    void paintButton(QPainter& p, const QRectF& rect) override {
        OrluneSymbols::paint(p, QRectF(rect.left(), rect.top(), 22, rect.height()), d_.symbol,
                             OrluneIconSize::md, OrluneIconWeight::standard,
                             resolve(OrluneColors::accent));
        KitPainting::drawLine(p, rect.adjusted(34, 0, -30, 0), q(d_.title), OrluneFonts::body(),
                              resolve(OrluneColors::textPrimary));
        if (d_.isMarked) {
            OrluneSymbols::paint(p, QRectF(rect.right() - 22, rect.top(), 22, rect.height()),
                                 "checkmark", OrluneIconSize::sm, OrluneIconWeight::strong,
                                 resolve(OrluneColors::accent));
        }
    }

private:
    FolderPickerModel::Destination d_;
};

// The pencil of a display row.
class IconOnlyButton final : public KitButton {
public:
    IconOnlyButton(std::string symbol, QWidget* parent)
        : KitButton(parent)
        , symbol_(std::move(symbol)) {
        setPressStyle(std::nullopt);
        setFocusRing(OrluneRadius::pill);
        setFixedSize(32, 32);
    }

protected:
    void paintButton(QPainter& p, const QRectF& rect) override {
        OrluneSymbols::paint(p, rect, symbol_, OrluneIconSize::sm, OrluneIconWeight::standard,
                             resolve(OrluneColors::textSecondary));
    }

private:
    std::string symbol_;
};

// A display row of "Manage"; its context menu holds "Delete".
class FolderRow final : public QWidget {
public:
    FolderRow(std::function<void()> onDelete, QWidget* parent)
        : QWidget(parent)
        , onDelete_(std::move(onDelete)) {
        setMinimumHeight(44);
    }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override {
        QMenu menu(this);
        const QPixmap icon = OrluneSymbols::pixmap(
            "trash", OrluneIconSize::sm, OrluneIconWeight::standard,
            OrluneColors::danger.resolve(KitEnvironment::appearance(this)), devicePixelRatioF());
        QAction* remove = menu.addAction(QIcon(icon), QStringLiteral("Delete"));
        if (menu.exec(event->globalPos()) == remove && onDelete_) {
            onDelete_();
        }
    }

private:
    std::function<void()> onDelete_;
};

KitLabel* sectionHeader(const QString& text, QWidget* parent) {
    auto* label = new KitLabel(text, OrluneFonts::caption(), OrluneColors::textSecondary, parent);
    KitAccessibility::setRole(label, QAccessible::Heading);
    return label;
}

KitLabel* clashMessage(QWidget* parent) {
    auto* label = new KitLabel(QStringLiteral("A folder with that name already exists"),
                               OrluneFonts::caption(), OrluneColors::danger, parent);
    label->setContentsMargins(28, 0, 0, 0);
    return label;
}

void styleField(QLineEdit* field, Appearance a) {
    field->setFont(OrluneFonts::body());
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, OrluneColors::surface.resolve(a));
    palette.setColor(QPalette::Text, OrluneColors::textPrimary.resolve(a));
    palette.setColor(QPalette::PlaceholderText, OrluneColors::textTertiary.resolve(a));
    field->setPalette(palette);
}

void clear(QVBoxLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        // Hidden at once: a row may be the one whose click is being handled.
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        } else if (QLayout* l = item->layout()) {
            while (QLayoutItem* inner = l->takeAt(0)) {
                if (inner->widget() != nullptr) {
                    inner->widget()->hide();
                    inner->widget()->deleteLater();
                }
                delete inner;
            }
        }
        delete item;
    }
}

} // namespace

FolderPicker::FolderPicker(FolderPickerInputs inputs, std::function<void()> dismiss,
                           Executor& executor, QWidget* parent)
    : QWidget(parent)
    , model_(std::make_unique<FolderPickerModel>(std::move(inputs), std::move(dismiss), executor)) {
    // It fills a sheet, which is the dialog.
    KitAccessibility::setRole(this, QAccessible::Grouping);
    KitAccessibility::setLabel(this, QStringLiteral("Folders"));
    setMinimumSize(static_cast<int>(OrluneLayout::folderPickerMinWidth),
                   static_cast<int>(OrluneLayout::folderPickerMinHeight));
    setAutoFillBackground(true);
    const Appearance a = KitEnvironment::appearance(this);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, OrluneColors::background.resolve(a));
    setPalette(palette);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(22, 12, 16, 12);
    bar->addWidget(new KitLabel(QStringLiteral("Folders"), OrluneFonts::headlineSemibold(),
                                OrluneColors::textPrimary, this),
                   1);
    bar->addWidget(commitButton(
        QStringLiteral("Done"), [this] { model_->done(); }, this));
    outer->addLayout(bar);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] { model_->done(); });

    auto* scroll = new QScrollArea(this);
    // The rows are the stops of the Tab key, not the area around them.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    // A thin bar in the kit's colours rather than the platform's.
    scroll->verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { background: transparent; width: 8px; margin: 2px; }"
                       "QScrollBar::handle:vertical { background: %1; border-radius: 2px; "
                       "min-height: 24px; }"
                       "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"
                       "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
            .arg(OrluneColors::stroke.resolve(a).name()));
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(22, 4, 22, 90);
    column->setSpacing(4);
    column->addWidget(sectionHeader(QStringLiteral("Move to"), content));
    moveRows_ = new QVBoxLayout;
    moveRows_->setSpacing(0);
    column->addLayout(moveRows_);
    column->addSpacing(16);
    column->addWidget(sectionHeader(QStringLiteral("Manage"), content));

    auto* newBlock = new QVBoxLayout;
    newBlock->setSpacing(4);
    auto* newRow = new QHBoxLayout;
    // The same trailing room as the folder rows, so that "Add", "Save" and the pencils align.
    newRow->setContentsMargins(0, 0, kRingRoom, 0);
    newRow->setSpacing(12);
    auto* plus = new SymbolView("folder.badge.plus", OrluneIconSize::md, OrluneIconWeight::standard,
                                OrluneColors::info, content);
    plus->setFrameWidth(22);
    newRow->addWidget(plus);
    newField_ = new QLineEdit(content);
    newField_->setPlaceholderText(QStringLiteral("New folder"));
    newField_->setAccessibleName(QStringLiteral("New folder"));
    new FocusRing(newField_, OrluneRadius::sm);
    styleField(newField_, a);
    newRow->addWidget(newField_, 1);
    add_ = commitButton(
        QStringLiteral("Add"),
        [this] {
            if (model_->createFolder()) {
                newField_->clear();
                newField_->clearFocus();
            }
            refreshNewFolder();
        },
        content);
    newRow->addWidget(add_);
    newBlock->addLayout(newRow);
    newMessage_ = clashMessage(content);
    newBlock->addWidget(newMessage_);
    column->addLayout(newBlock);
    connect(newField_, &QLineEdit::textChanged, this, [this](const QString& text) {
        model_->setNewFolderName(text.toStdString());
        refreshNewFolder();
    });
    connect(newField_, &QLineEdit::returnPressed, this, [this] {
        if (model_->createFolder()) {
            newField_->clear();
            newField_->clearFocus();
        }
        refreshNewFolder();
    });

    manageRows_ = new QVBoxLayout;
    manageRows_->setSpacing(0);
    column->addLayout(manageRows_);
    column->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    rebuild();
    refreshNewFolder();
}

FolderPicker::~FolderPicker() = default;

void FolderPicker::update(FolderPickerInputs inputs) {
    model_->update(std::move(inputs));
    rebuild();
}

QSize FolderPicker::sizeHint() const {
    return QSize(static_cast<int>(OrluneLayout::folderPickerMinWidth),
                 static_cast<int>(OrluneLayout::folderPickerMinHeight));
}

void FolderPicker::refreshNewFolder() {
    add_->setVisible(model_->showsAddButton());
    add_->setEnabled(!model_->newNameClashes());
    newMessage_->setVisible(model_->newNameClashes());
}

void FolderPicker::refreshRename() {
    if (renameField_ == nullptr) {
        return;
    }
    save_->setEnabled(!model_->renameClashes());
    renameMessage_->setVisible(model_->renameClashes());
}

void FolderPicker::rebuild() {
    clear(moveRows_);
    clear(manageRows_);
    destinations_.clear();
    renameButtons_.clear();
    folderRows_.clear();
    renameField_ = nullptr;
    save_ = nullptr;
    renameMessage_ = nullptr;
    QWidget* content = moveRows_->parentWidget();
    const Appearance a = KitEnvironment::appearance(this);

    for (const FolderPickerModel::Destination& d : model_->destinations()) {
        auto* row = new DestinationRow(d, content);
        const std::optional<Uuid> id = d.folderID;
        row->setAction([this, id] { model_->choose(id); });
        moveRows_->addWidget(row);
        destinations_.push_back(row);
    }

    for (const Folder& folder : model_->inputs().folders) {
        if (model_->renamingID() == folder.id) {
            auto* block = new QWidget(content);
            auto* v = new QVBoxLayout(block);
            v->setContentsMargins(0, kRingRoom, 0, kRingRoom);
            v->setSpacing(4);
            auto* h = new QHBoxLayout;
            h->setContentsMargins(0, 0, kRingRoom, 0);
            h->setSpacing(12);
            auto* icon = new SymbolView("folder", OrluneIconSize::md, OrluneIconWeight::standard,
                                        OrluneColors::textSecondary, block);
            icon->setFrameWidth(22);
            h->addWidget(icon);
            renameField_ = new QLineEdit(block);
            renameField_->setPlaceholderText(QStringLiteral("Folder name"));
            renameField_->setAccessibleName(QStringLiteral("Folder name"));
            new FocusRing(renameField_, OrluneRadius::sm);
            renameField_->setText(q(model_->renameText()));
            styleField(renameField_, a);
            h->addWidget(renameField_, 1);
            save_ = commitButton(
                QStringLiteral("Save"),
                [this, folder] {
                    model_->commitRename(folder);
                    rebuild();
                },
                block);
            h->addWidget(save_);
            v->addLayout(h);
            renameMessage_ = clashMessage(block);
            v->addWidget(renameMessage_);
            connect(renameField_, &QLineEdit::textEdited, this, [this](const QString& text) {
                model_->setRenameText(text.toStdString());
                refreshRename();
            });
            connect(renameField_, &QLineEdit::returnPressed, this, [this, folder] {
                model_->commitRename(folder);
                rebuild();
            });
            manageRows_->addWidget(block);
            folderRows_.push_back(block);
            refreshRename();
            continue;
        }
        auto* row = new FolderRow([this, folder] { model_->deleteFolder(folder); }, content);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, kRingRoom, 0);
        h->setSpacing(12);
        auto* icon = new SymbolView("folder", OrluneIconSize::md, OrluneIconWeight::standard,
                                    OrluneColors::textSecondary, row);
        icon->setFrameWidth(22);
        h->addWidget(icon);
        auto* name =
            new KitLabel(q(folder.name), OrluneFonts::body(), OrluneColors::textPrimary, row);
        name->setLines(KitLabel::Lines::oneLineElideEnd);
        h->addWidget(name, 1);
        auto* pencil = new IconOnlyButton("pencil", row);
        KitAccessibility::setLabel(pencil, QStringLiteral("Rename ") + q(folder.name));
        pencil->setAction([this, folder] {
            model_->beginRename(folder);
            rebuild();
        });
        h->addWidget(pencil);
        manageRows_->addWidget(row);
        folderRows_.push_back(row);
        renameButtons_.push_back(pencil);
    }

    delete banner_;
    banner_ = nullptr;
    if (const std::optional<std::string> message = model_->undoMessage()) {
        banner_ = new UndoBanner(
            q(*message), [this] { model_->undoDelete(); }, this);
        placeBanner();
        banner_->show();
    }
}

void FolderPicker::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeBanner();
}

void FolderPicker::placeBanner() {
    if (banner_ == nullptr) {
        return;
    }
    const int h = banner_->sizeHint().height();
    banner_->setGeometry(22, height() - 22 - h, width() - 44, h);
    banner_->raise();
}

} // namespace orlune
