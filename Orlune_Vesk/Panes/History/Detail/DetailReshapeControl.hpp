#pragma once

#include "Core/Async/Subscription.hpp"
#include "OrluneUI/Content/Reshape/ReshapeActionButton.hpp"
#include "OrluneUI/Content/Reshape/ReshapePreview.hpp"
#include "Orlune_Vesk/Panes/History/Detail/DetailSheetDialog.hpp"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

namespace orlune {

class ReshapeMenu;
class TransformPreviewModel;

// The detail's Reshape button: the reshape menu for one text and, while the preview model is not
// idle, a sheet over the detail previewing that reshape ("Reshape", "Done"), with retry, cancel,
// the way to the reshape settings where the window offers one, and the caller's actions under a
// finished text. Every way out of the sheet resets the model, which stops a running reshape and
// drops its outcome; the sheet closes when the model is idle again. The button is disabled for a
// blank text and never stretches. The control keeps the model it is given. GUI thread.
class DetailReshapeControl final : public QWidget {
    Q_OBJECT

public:
    // Builds the actions under a finished text: the result, the text that was reshaped and a
    // finish action that closes the preview.
    using TextActions = std::function<QWidget*(const std::string& result, const std::string& source,
                                               std::function<void()> finish, QWidget* parent)>;

    DetailReshapeControl(std::shared_ptr<TransformPreviewModel> preview, std::string text,
                         ReshapeActionLabel label, TextActions textActions,
                         QWidget* parent = nullptr);
    ~DetailReshapeControl() override;

    // The text the next reshape starts on.
    void setText(std::string text);
    const std::string& text() const { return text_; }

    const std::shared_ptr<TransformPreviewModel>& previewModel() const { return preview_; }
    ReshapeMenu* menu() const { return menu_; }
    // Null while the model is idle.
    DetailSheetDialog* sheet() const { return sheet_; }
    ReshapePreview* preview() const { return previewView_; }

private:
    void refresh();
    void openSheet();

    std::shared_ptr<TransformPreviewModel> preview_;
    std::string text_;
    TextActions textActions_;
    ReshapeMenu* menu_;
    QPointer<DetailSheetDialog> sheet_;
    QPointer<ReshapePreview> previewView_;
    Subscription stateObservation_;
};

} // namespace orlune
