#pragma once

#include "Core/Async/Subscription.hpp"
#include "Orlune_Vesk/HUD/RecordingHUDSheet.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orlune {

class KitLabel;
class OrluneButton;
class QuickDictationController;

// The window's new dictation: the recording card with "Finish", and below it, once the take is
// saved, its text with "Copy". The result stays until the user copies it (Copy puts it on the
// clipboard and closes the sheet), closes the sheet or starts again. Window-modal. However the
// sheet goes, `onClosed` runs once; the window decides there what becomes of the take. GUI
// thread.
class RecordingSheet final : public RecordingHUDSheet {
    Q_OBJECT

public:
    static constexpr const char* kFinishTitle = "Finish";

    RecordingSheet(std::shared_ptr<QuickDictationController> controller,
                   std::function<std::optional<std::string>()> activeMicName,
                   std::function<void()> onClosed, QWidget* parent);
    ~RecordingSheet() override;

    // The saved take's text and its Copy; hidden until there is one.
    KitLabel* result() const { return result_; }
    OrluneButton* copyButton() const { return copy_; }

private:
    void refresh();

    KitLabel* result_;
    OrluneButton* copy_;
    QWidget* resultRow_;
    std::vector<Subscription> observations_;
};

} // namespace orlune
