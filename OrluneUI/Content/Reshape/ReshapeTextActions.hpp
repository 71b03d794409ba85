#pragma once

#include "Core/Async/Task.hpp"
#include "OrluneUI/Kit/ViewCopyConfirmation.hpp"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QGridLayout;

namespace orlune {

class ReshapeActionButton;
class ShareMenu;

// The actions under a finished reshape text, in a grid of two equal columns 8 points apart,
// filled row by row: the caller's extra cells (built once), Copy, Share, then Save as note when
// a save is given.
//
// - Copy puts the text on the clipboard and reads "Copied" for 1.5 s after the last copy that
//   took (a clipboard that refuses shows nothing). Identifier "reshape.copy".
// - Share opens the "Share…" menu: copy, save as a file, open in the default application.
//   Identifier "reshape.share".
// - Save as note runs the save on the view's executor and shows its outcome: "Saved to Notes"
//   (disabled from then on) or "Couldn't save" (try again; a save that throws counts as not
//   saved). Nothing changes while a save runs. Identifier "reshape.saveNote".
//
// The confirmation and the save outcome belong to the view: a new text keeps them. GUI thread.
class ReshapeTextActions final : public QWidget {
    Q_OBJECT

public:
    // Saves the text as a new note; true when it was saved.
    using SaveAsNote = std::function<Task<bool>()>;
    // Builds the extra cells, first in the grid, as children of `parent`.
    using ExtraCells = std::function<std::vector<QWidget*>(QWidget* parent)>;

    ReshapeTextActions(std::string text, SaveAsNote onSaveAsNote = {}, ExtraCells extra = {},
                       QWidget* parent = nullptr);
    ~ReshapeTextActions() override;

    void setText(std::string text);
    const std::string& text() const { return text_; }

    // The cells that show, in grid order.
    std::vector<QWidget*> cells() const;
    // Places the cells again after the owner hid or showed one of its extra cells.
    void relayout();
    QGridLayout* grid() const { return grid_; }

    ReshapeActionButton* copyButton() const { return copy_; }
    ReshapeActionButton* shareButton() const { return share_; }
    ShareMenu* shareMenu() const { return shareMenu_; }
    // Null without a save.
    ReshapeActionButton* saveButton() const { return save_; }
    // None until a save has finished; then the outcome of the latest one to finish.
    std::optional<bool> saveOutcome() const { return saved_; }

    // What the buttons do.
    bool copyText();
    void saveAsNote();

private:
    static Task<void> runSave(SaveAsNote save, QPointer<ReshapeTextActions> self);
    void finishSave(bool saved);
    void refreshCopy();
    void refreshSave();

    std::string text_;
    SaveAsNote onSaveAsNote_;
    std::vector<QWidget*> extra_;
    QGridLayout* grid_;
    ReshapeActionButton* copy_;
    ReshapeActionButton* share_;
    ShareMenu* shareMenu_;
    ReshapeActionButton* save_ = nullptr;
    std::optional<bool> saved_;
    ViewCopyConfirmation copied_;
};

} // namespace orlune
