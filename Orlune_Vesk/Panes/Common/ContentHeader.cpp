#include "Orlune_Vesk/Panes/Common/ContentHeader.hpp"

#include "OrluneFeatures/Workspace/LaunchFixture.hpp"
#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "OrluneUI/Kit/OrluneButton.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/SymbolView.hpp"

#include <QHBoxLayout>
#include <QShortcut>

namespace orlune {

ContentHeader::ContentHeader(QString title, QString actionTitle, std::function<void()> action,
                             QWidget* parent)
    : PaneCanvas(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(22, 16, 22, 16);

    // The app mark: a single-colour glyph in the text colour, decorative.
    auto* mark = new SymbolView("waveform", 22, QFont::DemiBold, OrluneColors::textPrimary, this);
    mark->setFixedSize(26, 26);
    row->addWidget(mark, 0, Qt::AlignVCenter);

    title_ = new KitLabel(title, OrluneFonts::headlineLarge(), OrluneColors::textPrimary, this);
    title_->setLines(KitLabel::Lines::oneLineElideEnd);
    // The title keeps its width; the spacer takes what is left.
    title_->setMinimumWidth(title_->sizeHint().width());
    KitAccessibility::setIdentifier(title_, QStringLiteral("header.title"));
    KitAccessibility::setRole(title_, QAccessible::Heading);
    row->addWidget(title_, 0, Qt::AlignVCenter);
    row->addStretch(1);

    button_ = new OrluneButton(actionTitle, std::string("mic.fill"), OrluneButtonKind::primary,
                               /*isLoading=*/false, /*expands=*/false, action, this);
    KitAccessibility::setIdentifier(button_, QStringLiteral("header.action"));
    KitAccessibility::setHint(button_, QStringLiteral("Ctrl+N"));
    if (LaunchFixture::current().focus == LaunchFixture::Focus::primaryAction) {
        KitEnvironment::setSimulatedFocus(button_, true);
    }
    row->addWidget(button_, 0, Qt::AlignVCenter);

    shortcut_ = new QShortcut(QKeySequence::New, this);
    shortcut_->setContext(Qt::WindowShortcut);
    connect(shortcut_, &QShortcut::activated, this, [this] {
        if (isVisible()) {
            button_->click();
        }
    });
}

} // namespace orlune
