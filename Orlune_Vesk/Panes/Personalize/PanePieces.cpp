#include "Orlune_Vesk/Panes/Personalize/PanePieces.hpp"

#include "OrluneUI/Kit/KitButton.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/SegmentedTrack.hpp"

namespace orlune {

Executor& PanePieces::executor(const QWidget* pane) {
    if (Executor* executor = KitEnvironment::executor(pane)) {
        return *executor;
    }
    return Executor::main();
}

void PanePieces::nameSegments(SegmentedTrack* track, const QString& identifier) {
    for (KitButton* segment : track->segments()) {
        segment->setObjectName(identifier + QStringLiteral(".") +
                               segment->accessibleName().toLower());
    }
}

QString PanePieces::deletedMessage(std::string_view name) {
    return QStringLiteral("Deleted \u201C") +
           QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())) +
           QStringLiteral("\u201D");
}

} // namespace orlune
