#pragma once

#include "Core/Async/Subscription.hpp"
#include "Core/Records/CustomWord.hpp"
#include "Orlune_Vesk/Panes/Common/PaneCanvas.hpp"

#include <QPointer>
#include <memory>
#include <vector>

namespace orlune {

class AudienceSearchBar;
class DictionaryViewModel;
class EmptyStateView;
class ContentHeader;
class PaneListView;
class PaneSheet;
class PaneUndoOffer;
class WordFormSheet;
class WordListModel;

// The Dictionary pane: the user's custom words under the header "Dictionary" ("Add word"), the
// audience and search filters, the rows, the add and edit sheet and the undo banner of a
// deletion. It keeps only which sheet is open; words, filters and the undo record are the view
// model's, and every change is one view-model operation started on the pane's executor and not
// awaited. GUI thread.
class DictionaryPaneView final : public PaneCanvas {
    Q_OBJECT

public:
    explicit DictionaryPaneView(std::shared_ptr<DictionaryViewModel> model,
                                QWidget* parent = nullptr);
    ~DictionaryPaneView() override;

    // The header's action: the add sheet.
    void openAddSheet();
    void openEditSheet(const CustomWord& word);
    void deleteWord(const CustomWord& word);

    // The sheet shown now, or null.
    WordFormSheet* sheet() const;
    EmptyStateView* emptyState() const { return empty_; }
    AudienceSearchBar* filterBar() const { return bar_; }
    PaneListView* list() const { return list_; }
    WordListModel* rows() const { return rows_; }
    QWidget* noMatches() const { return noMatches_; }
    ContentHeader* header() const { return header_; }
    PaneUndoOffer* undoOffer() const { return offer_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void openSheet(std::optional<CustomWord> word);

    std::shared_ptr<DictionaryViewModel> model_;
    std::vector<Subscription> subscriptions_;
    ContentHeader* header_;
    EmptyStateView* empty_;
    AudienceSearchBar* bar_;
    QWidget* noMatches_;
    PaneListView* list_;
    WordListModel* rows_;
    PaneUndoOffer* offer_;
    QPointer<PaneSheet> sheet_;
};

} // namespace orlune
