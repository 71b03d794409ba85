#include "Orlune_Vesk/Panes/Personalize/AudienceSearchBar.hpp"

#include "OrluneUI/Kit/KitShortcuts.hpp"
#include "OrluneUI/Kit/SearchField.hpp"
#include "Orlune_Vesk/Panes/Personalize/PanePieces.hpp"

#include <QLineEdit>
#include <QVBoxLayout>

namespace orlune {

AudienceSearchBar::AudienceSearchBar(Setup setup, QWidget* parent)
    : QWidget(parent) {
    setObjectName(setup.identifier);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(setup.margins);
    stack->setSpacing(12);
    audience_.emplace(SegmentedToggle<OrluneAudience>::forAudience(setup.audience, this));
    QWidget* toggle = audience_->widget();
    toggle->setObjectName(setup.identifier + QStringLiteral(".audience"));
    toggle->setAccessibleName(QStringLiteral("Audience"));
    PanePieces::nameSegments(audience_->widget(), toggle->objectName());
    stack->addWidget(toggle);
    search_ = new SearchField(setup.searchText, setup.placeholder, std::nullopt, this);
    search_->setObjectName(setup.identifier + QStringLiteral(".search"));
    search_->field()->setObjectName(setup.identifier + QStringLiteral(".searchField"));
    search_->field()->setAccessibleName(setup.placeholder);
    stack->addWidget(search_);
    KitShortcuts::installFind(this, [this] { focusSearch(); });
}

void AudienceSearchBar::refresh() {
    audience_->refresh();
    search_->refresh();
}

void AudienceSearchBar::focusSearch() {
    search_->field()->setFocus(Qt::ShortcutFocusReason);
}

} // namespace orlune
