#pragma once

#include "Core/Async/Subscription.hpp"
#include "OrluneUI/Content/Reshape/ReshapeActionButton.hpp"
#include "OrluneUI/Content/Reshape/ReshapeTextActions.hpp"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <string>

class QVBoxLayout;

namespace orlune {

class KitTextButton;
class QuickDictationController;
class ReshapeMenu;
class ReshapePreview;
class TransformPreviewModel;

// The tray panel's reshape of the last result: the "Reshape" menu while the preview model is
// idle; otherwise the preview of that reshape with "Back to your words" below it (hidden while
// the reshape runs). A finished text offers Copy and Share, and "Paste" while the controller
// can paste, which delivers the reshaped text into the captured application. The preview opens
// the reshape settings only when the window offers an OpenReshapeSettingsAction. All the work
// is the preview model's; the section lives as long as the panel keeps it. GUI thread.
class MenuBarReshapeSection final : public QWidget {
    Q_OBJECT

public:
    static constexpr const char* kPasteHelp =
        "Return to the captured app and paste only if its original field is unchanged.";

    // `preview` is this section's own model; `text` the result it reshapes.
    MenuBarReshapeSection(std::shared_ptr<QuickDictationController> controller,
                          std::shared_ptr<TransformPreviewModel> preview, std::string text,
                          QWidget* parent = nullptr);
    ~MenuBarReshapeSection() override;

    // Another text returns the section to the menu (the preview is reset); the same text
    // changes nothing.
    void setText(std::string text);
    const std::string& text() const { return text_; }
    // Reads the controller's canPaste again.
    void refreshPaste();

    const std::shared_ptr<TransformPreviewModel>& previewModel() const { return preview_; }
    ReshapeMenu* menu() const { return menu_; }
    ReshapePreview* preview() const { return previewView_; }
    KitTextButton* backButton() const { return back_; }
    // The actions under a finished text; null otherwise.
    ReshapeTextActions* textActions() const { return actions_; }
    // The paste button of a finished text while it shows; null otherwise.
    ReshapeActionButton* pasteButton() const;

private:
    void refresh();

    std::shared_ptr<QuickDictationController> controller_;
    std::shared_ptr<TransformPreviewModel> preview_;
    std::string text_;
    ReshapeMenu* menu_;
    ReshapePreview* previewView_;
    KitTextButton* back_;
    QPointer<ReshapeTextActions> actions_;
    QPointer<ReshapeActionButton> paste_;
    Subscription stateObservation_;
};

} // namespace orlune
