#pragma once

#include "Core/Async/Subscription.hpp"
#include "Core/Records/Snippet.hpp"
#include "Orlune_Vesk/Panes/Common/PaneCanvas.hpp"

#include <QPointer>
#include <memory>
#include <optional>
#include <vector>

namespace orlune {

class AudienceSearchBar;
class EmptyStateView;
class ContentHeader;
class PaneListView;
class PaneSheet;
class PaneUndoOffer;
class SnippetCardDelegate;
class SnippetFormSheet;
class SnippetListModel;
class SnippetsViewModel;

// The Snippets pane: the user's snippets under the header "Snippets" ("Add snippet"), the
// audience and search filters, a grid of cards whose columns (at least 240 points wide) follow
// the pane's width, the add and edit sheet and the undo banner of a deletion. It keeps only
// which sheet is open; snippets, filters and the undo record are the view model's, and every
// change is one view-model operation started on the pane's executor and not awaited.
// GUI thread.
class SnippetsListView final : public PaneCanvas {
    Q_OBJECT

public:
    static constexpr int kMinimumColumnWidth = 240;
    static constexpr int kGap = 16;

    explicit SnippetsListView(std::shared_ptr<SnippetsViewModel> model, QWidget* parent = nullptr);
    ~SnippetsListView() override;

    void openAddSheet();
    void openEditSheet(const Snippet& snippet);
    void deleteSnippet(const Snippet& snippet);

    // How many columns and how wide a cell (gap included) the grid has at a width.
    static int columns(int width);
    static int cellWidth(int width);

    SnippetFormSheet* sheet() const;
    EmptyStateView* emptyState() const { return empty_; }
    AudienceSearchBar* filterBar() const { return bar_; }
    PaneListView* grid() const { return grid_; }
    SnippetListModel* cards() const { return cards_; }
    QWidget* noMatches() const { return noMatches_; }
    ContentHeader* header() const { return header_; }
    PaneUndoOffer* undoOffer() const { return offer_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void openSheet(std::optional<Snippet> snippet);
    void layOutGrid();

    std::shared_ptr<SnippetsViewModel> model_;
    std::vector<Subscription> subscriptions_;
    ContentHeader* header_;
    EmptyStateView* empty_;
    AudienceSearchBar* bar_;
    QWidget* noMatches_;
    PaneListView* grid_;
    SnippetListModel* cards_;
    SnippetCardDelegate* delegate_;
    PaneUndoOffer* offer_;
    QPointer<PaneSheet> sheet_;
};

} // namespace orlune
