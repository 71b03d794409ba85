#pragma once

#include "Core/Async/Subscription.hpp"
#include "Core/Styles/StylePreset.hpp"
#include "Orlune_Vesk/Panes/Common/PaneCanvas.hpp"

#include <QPointer>
#include <memory>
#include <optional>
#include <vector>

namespace orlune {

class ContentHeader;
class PaneListView;
class PaneSheet;
class PaneUndoOffer;
class StyleFormSheet;
class StylePresetListModel;
class StyleViewModel;

// The Style pane: every polishing style as a card under the header "Style" ("Add style"), the
// built-in styles first, then the custom ones; choosing a card makes it the active style, its
// edit button opens the edit sheet (prompt, "Reset to default" for an edited built-in style,
// "Delete" for a custom one), and a deletion shows the undo banner. It keeps only which sheet
// is open; styles, the active one and the undo record are the style model's. GUI thread.
class StylePaneView final : public PaneCanvas {
    Q_OBJECT

public:
    explicit StylePaneView(std::shared_ptr<StyleViewModel> model, QWidget* parent = nullptr);
    ~StylePaneView() override;

    void openAddSheet();
    void openEditSheet(const StylePreset& preset);
    // Makes the preset active unless it already is.
    void choose(const StylePreset& preset);

    StyleFormSheet* sheet() const;
    PaneListView* list() const { return list_; }
    StylePresetListModel* cards() const { return cards_; }
    ContentHeader* header() const { return header_; }
    PaneUndoOffer* undoOffer() const { return offer_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    std::shared_ptr<StyleViewModel> model_;
    std::vector<Subscription> subscriptions_;
    ContentHeader* header_;
    PaneListView* list_;
    StylePresetListModel* cards_;
    PaneUndoOffer* offer_;
    QPointer<PaneSheet> sheet_;
};

} // namespace orlune
