#include "Orlune_Vesk/MainWindow/Sidebar.hpp"

#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/OrluneSymbols.hpp"
#include "Orlune_Vesk/MainWindow/SidebarModel.hpp"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace orlune {
namespace {

constexpr int kHeaderHeight = 30;
constexpr int kRowHeight = 36;

// Section headers in the caption style, pane rows with their symbol and title; the selected
// row on a muted fill, the focused one with a ring.
class SidebarDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const bool header = index.data(SidebarModel::isHeaderRole).toBool();
        return {option.rect.width(), header ? kHeaderHeight : kRowHeight};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const auto* view = qobject_cast<const QWidget*>(option.widget);
        const Appearance look = KitEnvironment::appearance(view);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(option.rect).adjusted(8, 2, -8, -2);
        const QString text = index.data(Qt::DisplayRole).toString();
        if (index.data(SidebarModel::isHeaderRole).toBool()) {
            painter->setFont(OrluneFonts::caption());
            painter->setPen(OrluneColors::textSecondary.resolve(look));
            painter->drawText(r.adjusted(8, 6, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
            painter->restore();
            return;
        }
        const bool selected = option.state.testFlag(QStyle::State_Selected);
        if (selected) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(OrluneColors::surfaceMuted.resolve(look));
            painter->drawRoundedRect(r, 10, 10);
        }
        if (option.state.testFlag(QStyle::State_HasFocus) && view != nullptr && view->hasFocus()) {
            painter->setPen(QPen(OrluneColors::accent.resolve(look), 2));
            painter->setBrush(Qt::NoBrush);
            painter->drawRoundedRect(r.adjusted(1, 1, -1, -1), 10, 10);
        }
        const QColor ink = OrluneColors::textPrimary.resolve(look);
        const QRectF icon(r.left() + 8, r.top(), 22, r.height());
        OrluneSymbols::paint(*painter, icon,
                             index.data(SidebarModel::symbolRole).toString().toStdString(), 15,
                             QFont::DemiBold, ink);
        painter->setFont(OrluneFonts::sans(15, QFont::DemiBold, TextStyle::body));
        painter->setPen(ink);
        painter->drawText(r.adjusted(38, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
        painter->restore();
    }
};

// The footer's 8-point dot.
class Dot final : public QWidget {
public:
    explicit Dot(QWidget* parent)
        : QWidget(parent) {
        setFixedSize(8, 8);
        KitAccessibility::setHidden(this, true);
    }
    KitColor color = OrluneColors::accent;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color.resolve(KitEnvironment::appearance(this)));
        p.drawEllipse(rect());
    }
};

} // namespace

SidebarList::SidebarList(QWidget* parent)
    : QListView(parent) {}

void SidebarList::focusInEvent(QFocusEvent* event) {
    QListView::focusInEvent(event);
    // Tab lands on the selected pane, never on a header.
    if (selectionModel() != nullptr && !selectionModel()->selectedIndexes().isEmpty()) {
        const QModelIndex selected = selectionModel()->selectedIndexes().front();
        if (currentIndex() != selected) {
            selectionModel()->setCurrentIndex(selected, QItemSelectionModel::NoUpdate);
        }
    }
}

QModelIndex SidebarList::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    QModelIndex next = QListView::moveCursor(action, modifiers);
    if (model() == nullptr || !next.isValid() || (next.flags() & Qt::ItemIsSelectable)) {
        return next;
    }
    // A section header: step on to the nearest pane in the direction of the move.
    const bool upward =
        action == MoveUp || action == MovePageUp || action == MovePrevious || action == MoveEnd;
    for (int row = next.row(); row >= 0 && row < model()->rowCount(); row += upward ? -1 : 1) {
        const QModelIndex candidate = model()->index(row, 0);
        if (candidate.flags() & Qt::ItemIsSelectable) {
            return candidate;
        }
    }
    return currentIndex();
}

Sidebar::Sidebar(QWidget* parent)
    : PaneCanvas(parent) {
    KitAccessibility::setIdentifier(this, QStringLiteral("sidebar"));
    setMinimumWidth(200);
    setMaximumWidth(280);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* name = new KitLabel(QStringLiteral("Orlune"),
                              OrluneFonts::serif(26, QFont::Medium, TextStyle::body),
                              OrluneColors::textPrimary, this);
    KitAccessibility::setRole(name, QAccessible::Heading);
    auto* nameBox = new QVBoxLayout;
    nameBox->setContentsMargins(16, 16, 16, 12);
    nameBox->addWidget(name);
    column->addLayout(nameBox);

    model_ = new SidebarModel(this);
    list_ = new SidebarList(this);
    list_->setObjectName(QStringLiteral("sidebar.list"));
    list_->setAccessibleName(QStringLiteral("Panes"));
    list_->setModel(model_);
    list_->setItemDelegate(new SidebarDelegate(list_));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setFocusPolicy(Qt::StrongFocus);
    list_->viewport()->setAutoFillBackground(false);
    list_->setAutoFillBackground(false);
    list_->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    column->addWidget(list_, 1);

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(16 + 8, 8, 16 + 8, 12 + 8);
    footer->setSpacing(8);
    dot_ = new Dot(this);
    footer->addWidget(dot_, 0, Qt::AlignVCenter);
    footer_ = new KitLabel(QStringLiteral("On-device speech"), OrluneFonts::caption2(),
                           OrluneColors::textSecondary, this);
    KitAccessibility::setIdentifier(footer_, QStringLiteral("sidebar.footer"));
    footer->addWidget(footer_, 1, Qt::AlignVCenter);
    column->addLayout(footer);

    list_->selectionModel()->setCurrentIndex(model_->indexOf(pane_),
                                             QItemSelectionModel::ClearAndSelect);
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (setting_) {
            return;
        }
        const QModelIndexList chosen = list_->selectionModel()->selectedIndexes();
        const std::optional<Pane> pane =
            chosen.isEmpty() ? std::nullopt : model_->paneAt(chosen.front());
        if (!pane) {
            // A pane is always selected: clearing the selection is ignored.
            setPane(pane_);
            return;
        }
        Q_EMIT paneChosen(*pane);
    });
}

void Sidebar::setPane(Pane pane) {
    pane_ = pane;
    model_->setSelectedPane(pane);
    setting_ = true;
    list_->selectionModel()->setCurrentIndex(model_->indexOf(pane),
                                             QItemSelectionModel::ClearAndSelect);
    setting_ = false;
}

void Sidebar::setOnDeviceSpeech(bool onDevice, const QString& engine) {
    onDevice_ = onDevice;
    footer_->setText(!onDevice          ? QStringLiteral("Demo engine")
                     : engine.isEmpty() ? QStringLiteral("On-device speech")
                                        : engine);
    static_cast<Dot*>(dot_)->color = onDevice ? OrluneColors::accent : OrluneColors::textTertiary;
    dot_->update();
}

} // namespace orlune
