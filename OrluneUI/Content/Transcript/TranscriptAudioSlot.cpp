#include "OrluneUI/Content/Transcript/TranscriptAudioSlot.hpp"

#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/OrluneSize.hpp"

#include <QWidget>

namespace orlune {

QWidget* makeTranscriptAudioPlayer(const std::filesystem::path&, double, QWidget* parent) {
    auto* slot = new QWidget(parent);
    KitAccessibility::setIdentifier(slot, QStringLiteral("transcript.audioPlayer"));
    KitAccessibility::setHidden(slot, true);
    slot->setFixedHeight(static_cast<int>(OrluneSize::minimumHitTarget));
    slot->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return slot;
}

} // namespace orlune
