#include "Orlune_Vesk/Panes/Notes/NoteDictationSheet.hpp"

#include "OrluneFeatures/QuickDictation/QuickDictationController.hpp"
#include "OrluneFeatures/Settings/SettingsViewModel.hpp"

namespace orlune {

NoteDictationSheet::NoteDictationSheet(std::shared_ptr<QuickDictationController> controller,
                                       std::function<void()> onClosed, QWidget* parent)
    : RecordingHUDSheet(controller,
                        Options{
                            .title = QStringLiteral("Dictate into note"),
                            .identifier = QStringLiteral("note.dictationSheet"),
                            .card = {
                                // The card asks the settings for the microphone's name itself.
                                .activeMicName =
                                    [c = std::weak_ptr<QuickDictationController>(controller)] {
                                        const auto locked = c.lock();
                                        return locked ? locked->settings().activeMicName()
                                                      : std::nullopt;
                                    },
                                .engineNotice =
                                    [c = std::weak_ptr<QuickDictationController>(controller)] {
                                        const auto locked = c.lock();
                                        return locked ? locked->engineNotice() : std::nullopt;
                                    },
                                .finishActionTitle = kFinishTitle,
                                .onClose = {},
                            },
                            .onClosed = std::move(onClosed),
                        },
                        parent) {}

} // namespace orlune
