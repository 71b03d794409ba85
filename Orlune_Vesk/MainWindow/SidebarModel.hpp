#pragma once

#include "Orlune_Vesk/MainWindow/Pane.hpp"

#include <QAbstractListModel>
#include <optional>
#include <vector>

namespace orlune {

// The rows of the sidebar: for each group in order its section header (not selectable) and
// then its panes in the group's order. The display text is the section's or the pane's
// title; the selected pane's row reads as selected. GUI thread.
class SidebarModel final : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        // The row's Pane as an int; invalid for a header.
        paneRole = Qt::UserRole + 1,
        // The symbol name of a pane row.
        symbolRole,
        isHeaderRole,
    };

    explicit SidebarModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The row of `pane`.
    QModelIndex indexOf(Pane pane) const;
    // The pane of a row; none for a header or an invalid index.
    std::optional<Pane> paneAt(const QModelIndex& index) const;

    // The pane whose row reads as selected.
    void setSelectedPane(Pane pane);

private:
    struct Row {
        std::optional<Pane> pane;
        PaneGroup group;
    };
    std::vector<Row> rows_;
    Pane selected_ = Pane::history;
};

} // namespace orlune
