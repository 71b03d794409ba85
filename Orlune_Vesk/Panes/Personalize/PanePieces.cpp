#include "Orlune_Vesk/Panes/Personalize/PanePieces.hpp"

#include "OrluneUI/Kit/KitButton.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "OrluneUI/Kit/OrluneButton.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/SegmentedTrack.hpp"

#include <QHBoxLayout>
#include <QShortcut>

namespace orlune {

QWidget* PanePieces::header(const QString& title, const QString& actionTitle,
                            std::function<void()> action, QWidget* parent) {
    auto* header = new QWidget(parent);
    header->setObjectName(QStringLiteral("pane.header"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(22, 22, 22, 16);
    auto* label = new KitLabel(title, OrluneFonts::serifTitle(), OrluneColors::textPrimary, header);
    label->setAccessibleName(title);
    row->addWidget(label, 1);
    auto* button = new OrluneButton(actionTitle, std::nullopt, OrluneButtonKind::primary, false,
                                    false, action, header);
    button->setObjectName(QStringLiteral("pane.header.action"));
    button->setAccessibleName(actionTitle);
    row->addWidget(button);
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_N), header);
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, header, [action] {
        if (action) {
            action();
        }
    });
    return header;
}

QWidget* PanePieces::noMatchesRow(QWidget* parent) {
    auto* row = new KitLabel(QStringLiteral("No matches"), OrluneFonts::subheadline(),
                             OrluneColors::textSecondary, parent);
    row->setObjectName(QStringLiteral("pane.noMatches"));
    row->setContentsMargins(22, 12, 22, 12);
    return row;
}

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
