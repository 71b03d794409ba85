#include "Orlune_Vesk/Panes/Snippets/SnippetFormSheet.hpp"

#include "Core/Text/Trimming.hpp"
#include "OrluneFeatures/Library/SnippetsViewModel.hpp"
#include "OrluneUI/Kit/FocusRing.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/OrluneRadius.hpp"
#include "Orlune_Vesk/Panes/Personalize/PanePieces.hpp"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace orlune {
namespace {

QString scopeLabel(Scope scope) {
    return scope == Scope::team ? QStringLiteral("Team") : QStringLiteral("Personal");
}

} // namespace

SnippetFormSheet::SnippetFormSheet(Inputs inputs, QWidget* parent)
    : PaneSheet({.title = inputs.title, .identifier = QStringLiteral("snippets.sheet")}, parent)
    , inputs_(std::move(inputs))
    , scopeValue_(inputs_.initial ? inputs_.initial->scope : Scope::personal) {
    shortcut_ = new QLineEdit(this);
    shortcut_->setObjectName(QStringLiteral("snippets.sheet.shortcut"));
    shortcut_->setAccessibleName(QStringLiteral("Shortcut"));
    shortcut_->setPlaceholderText(QStringLiteral("/shortcut"));
    new FocusRing(shortcut_, OrluneRadius::sm);
    fields()->addWidget(shortcut_);

    duplicate_ = new KitLabel(QString::fromUtf8(duplicateWarning), OrluneFonts::caption(),
                              OrluneColors::danger, this);
    duplicate_->setObjectName(QStringLiteral("snippets.sheet.duplicate"));
    fields()->addWidget(duplicate_);

    expansion_ = new QPlainTextEdit(this);
    expansion_->setObjectName(QStringLiteral("snippets.sheet.expansion"));
    expansion_->setAccessibleName(QStringLiteral("Expansion text"));
    expansion_->setPlaceholderText(QStringLiteral("Expansion text"));
    expansion_->setTabChangesFocus(true);
    new FocusRing(expansion_, OrluneRadius::sm);
    fields()->addWidget(expansion_);

    scope_.emplace(
        std::vector<Scope>{Scope::personal, Scope::team},
        Binding<Scope>{[this] { return scopeValue_; }, [this](const Scope& s) { scopeValue_ = s; }},
        [](const Scope& s) { return scopeLabel(s); }, this);
    scope_->widget()->setObjectName(QStringLiteral("snippets.sheet.scope"));
    scope_->widget()->setAccessibleName(QStringLiteral("Scope"));
    PanePieces::nameSegments(scope_->widget(), scope_->widget()->objectName());
    fields()->addWidget(scope_->widget());

    shortcut_->setText(inputs_.initial ? QString::fromStdString(inputs_.initial->shortcut())
                                       : QStringLiteral("/"));
    if (inputs_.initial) {
        expansion_->setPlainText(QString::fromStdString(inputs_.initial->expansion));
    }
    connect(shortcut_, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(expansion_, &QPlainTextEdit::textChanged, this, [this] {
        fitExpansion();
        refresh();
    });
    setOnSave([this] {
        if (inputs_.onSave) {
            inputs_.onSave(shortcut_->text().toStdString(), expansion_->toPlainText().toStdString(),
                           scopeValue_);
        }
    });
    fitExpansion();
    refresh();
}

bool SnippetFormSheet::canSave(std::string_view shortcut, std::string_view expansion,
                               const std::function<bool(std::string_view)>& isDuplicateShortcut) {
    if (!SnippetsViewModel::isValidShortcut(shortcut)) {
        return false;
    }
    if (text::isBlank(expansion)) {
        return false;
    }
    return !(isDuplicateShortcut && isDuplicateShortcut(shortcut));
}

void SnippetFormSheet::refresh() {
    const std::string shortcut = shortcut_->text().toStdString();
    duplicate_->setVisible(inputs_.isDuplicateShortcut && inputs_.isDuplicateShortcut(shortcut));
    setCanSave(
        canSave(shortcut, expansion_->toPlainText().toStdString(), inputs_.isDuplicateShortcut));
}

void SnippetFormSheet::fitExpansion() {
    const QFontMetricsF metrics(expansion_->font());
    const double lines = std::clamp(expansion_->document()->size().height(), 3.0, 6.0);
    const double frame =
        expansion_->frameWidth() * 2 + expansion_->document()->documentMargin() * 2;
    expansion_->setFixedHeight(static_cast<int>(std::ceil(lines * metrics.lineSpacing() + frame)));
}

} // namespace orlune
