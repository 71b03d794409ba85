#pragma once

#include "Core/Async/Handle.hpp"
#include "Core/Async/Subscription.hpp"
#include "OrluneUI/Content/Reshape/ReshapeMenu.hpp"

#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QPushButton;

namespace orlune {

class ReshapePreview;
class TransformPreviewModel;

// The sheet of a running, finished or failed reshape: "Reshape" with "Done" (the default
// action, Return; identifier "reshape.done") over the preview. Window-modal; 480 × 420 at
// least, 560 × 560 at first, padded 28. Escape, Done and closing the window all run `onExit`
// (the owner resets the model, which closes the sheet); the sheet never closes itself. GUI
// thread.
class ReshapeSheet final : public QDialog {
    Q_OBJECT

public:
    ReshapeSheet(ReshapePreview* preview, std::function<void()> onExit, QWidget* parent);

    QPushButton* doneButton() const { return done_; }
    ReshapePreview* preview() const { return preview_; }

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void()> onExit_;
    QPushButton* done_;
    ReshapePreview* preview_;
};

// The Reshape button of a text: the reshape menu (disabled while the text is blank) whose
// choice starts the preview model on the text, and the sheet shown while the model is not
// idle. Every way out of the sheet (Done, Return, Escape, cancel, the result actions' finish,
// the way to the settings, closing the window) resets the model, which closes the sheet. The
// control holds the first model it is given for its whole life. The way to the reshape
// settings is offered only where the window installed an OpenReshapeSettingsAction; using it
// resets the model first. GUI thread.
class ReshapeControl final : public QWidget {
    Q_OBJECT

public:
    // The actions shown under a finished text: the result, the text that was reshaped and
    // the finish action (closes the sheet); built as a child of `parent`.
    using TextActions = std::function<QWidget*(const std::string& result, const std::string& source,
                                               std::function<void()> finish, QWidget* parent)>;

    ReshapeControl(std::shared_ptr<TransformPreviewModel> preview, std::string text,
                   ReshapeMenu::Label label, TextActions textActions, QWidget* parent = nullptr);
    ~ReshapeControl() override;

    // A new text to reshape; a blank one disables the menu.
    void setText(std::string text);
    const std::string& text() const { return text_; }

    const std::shared_ptr<TransformPreviewModel>& previewModel() const { return model_; }
    ReshapeMenu* menu() const { return menu_; }
    // The open sheet; null while the model is idle.
    ReshapeSheet* sheet() const { return sheet_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void openSheet();
    void closeSheet();
    void reset();

    std::shared_ptr<TransformPreviewModel> model_;
    std::string text_;
    TextActions textActions_;
    ReshapeMenu* menu_;
    QPointer<ReshapeSheet> sheet_;
    ReshapePreview* previewView_ = nullptr;
    Subscription observation_;
    std::optional<Handle<void>> fixture_;
};

} // namespace orlune
