#include "Orlune_Vesk/MainWindow/UnmountedPane.hpp"

#include "OrluneUI/Kit/EmptyStateView.hpp"
#include "OrluneUI/Kit/KitAccessibility.hpp"

#include <QVBoxLayout>

namespace orlune {

UnmountedPane::UnmountedPane(Pane pane, QWidget* parent)
    : PaneCanvas(parent) {
    const std::string_view name = title(pane);
    const std::string_view raw = rawValue(pane);
    KitAccessibility::setIdentifier(
        this, QStringLiteral("%1.unavailable")
                  .arg(QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()))));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    auto* empty =
        new EmptyStateView(std::string(systemImage(pane)),
                           QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())),
                           QString::fromUtf8(kMessage), std::nullopt, {}, this);
    column->addWidget(empty);
    column->addStretch(1);
}

} // namespace orlune
