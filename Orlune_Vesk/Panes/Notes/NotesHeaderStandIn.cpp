#include "Orlune_Vesk/Panes/Notes/NotesHeaderStandIn.hpp"

#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "OrluneUI/Kit/OrluneButton.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"

#include <QHBoxLayout>
#include <QShortcut>
#include <QVBoxLayout>

namespace orlune {

ContentHeader::ContentHeader(QString title, QString actionTitle, std::function<void()> action,
                             QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(22, 16, 22, 16);
    row->addWidget(new KitLabel(std::move(title), OrluneFonts::headlineLarge(),
                                OrluneColors::textPrimary, this));
    row->addStretch(1);
    button_ = new OrluneButton(std::move(actionTitle), "mic.fill", OrluneButtonKind::primary, false,
                               false, action, this);
    row->addWidget(button_);
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_N), this);
    connect(shortcut, &QShortcut::activated, this, [action] { action(); });
}

NoMatchesRow::NoMatchesRow(QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    auto* label = new KitLabel(QStringLiteral("No matches in this view"), OrluneFonts::body(),
                               OrluneColors::textTertiary, this);
    KitAccessibility::setIdentifier(label, QStringLiteral("noMatches"));
    column->addWidget(label);
    column->addStretch(1);
}

} // namespace orlune
