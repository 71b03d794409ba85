#include "Orlune_Vesk/MainWindow/SidebarModel.hpp"

namespace orlune {
namespace {

QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

SidebarModel::SidebarModel(QObject* parent)
    : QAbstractListModel(parent) {
    for (const PaneGroup g : kAllPaneGroups) {
        rows_.push_back({std::nullopt, g});
        for (const Pane p : panes(g)) {
            rows_.push_back({p, g});
        }
    }
}

int SidebarModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant SidebarModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) {
        return {};
    }
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return row.pane ? qs(title(*row.pane)) : qs(title(row.group));
    case paneRole:
        return row.pane ? QVariant(static_cast<int>(*row.pane)) : QVariant();
    case symbolRole:
        return row.pane ? QVariant(qs(systemImage(*row.pane))) : QVariant();
    case isHeaderRole:
        return !row.pane.has_value();
    default:
        return {};
    }
}

Qt::ItemFlags SidebarModel::flags(const QModelIndex& index) const {
    if (!paneAt(index)) {
        // Headers are skipped by the keyboard and cannot be chosen.
        return Qt::NoItemFlags;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

QModelIndex SidebarModel::indexOf(Pane pane) const {
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        if (rows_[r].pane == pane) {
            return index(static_cast<int>(r));
        }
    }
    return {};
}

std::optional<Pane> SidebarModel::paneAt(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this || index.row() < 0 || index.row() >= rowCount()) {
        return std::nullopt;
    }
    return rows_[static_cast<std::size_t>(index.row())].pane;
}

void SidebarModel::setSelectedPane(Pane pane) {
    if (pane == selected_) {
        return;
    }
    // The list's own selection is what a screen reader announces; the rows say nothing more.
    selected_ = pane;
}

} // namespace orlune
