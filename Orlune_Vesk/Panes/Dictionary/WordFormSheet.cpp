#include "Orlune_Vesk/Panes/Dictionary/WordFormSheet.hpp"

#include "Core/Text/Trimming.hpp"
#include "OrluneUI/Kit/FocusRing.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/OrluneRadius.hpp"
#include "Orlune_Vesk/Panes/Dictionary/WordListModel.hpp"
#include "Orlune_Vesk/Panes/Personalize/PanePieces.hpp"

#include <QLineEdit>
#include <QVBoxLayout>

namespace orlune {

WordFormSheet::WordFormSheet(Inputs inputs, QWidget* parent)
    : PaneSheet({.title = inputs.title, .identifier = QStringLiteral("dictionary.sheet")}, parent)
    , inputs_(std::move(inputs))
    , scopeValue_(inputs_.initial ? inputs_.initial->scope : Scope::personal) {
    term_ = new QLineEdit(this);
    term_->setObjectName(QStringLiteral("dictionary.sheet.term"));
    term_->setAccessibleName(QStringLiteral("Term"));
    term_->setPlaceholderText(QStringLiteral("Term (e.g. a name or brand)"));
    new FocusRing(term_, OrluneRadius::sm);
    fields()->addWidget(term_);

    duplicate_ = new KitLabel(QString::fromUtf8(duplicateWarning), OrluneFonts::caption(),
                              OrluneColors::danger, this);
    duplicate_->setObjectName(QStringLiteral("dictionary.sheet.duplicate"));
    fields()->addWidget(duplicate_);

    soundsLike_ = new QLineEdit(this);
    soundsLike_->setObjectName(QStringLiteral("dictionary.sheet.soundsLike"));
    soundsLike_->setAccessibleName(QStringLiteral("Sounds like"));
    soundsLike_->setPlaceholderText(QStringLiteral("Sounds like (optional)"));
    new FocusRing(soundsLike_, OrluneRadius::sm);
    fields()->addWidget(soundsLike_);

    scope_.emplace(
        std::vector<Scope>{Scope::personal, Scope::team},
        Binding<Scope>{[this] { return scopeValue_; }, [this](const Scope& s) { scopeValue_ = s; }},
        [](const Scope& s) { return WordListModel::scopeLabel(s); }, this);
    scope_->widget()->setObjectName(QStringLiteral("dictionary.sheet.scope"));
    scope_->widget()->setAccessibleName(QStringLiteral("Scope"));
    PanePieces::nameSegments(scope_->widget(), scope_->widget()->objectName());
    fields()->addWidget(scope_->widget());

    if (inputs_.initial) {
        term_->setText(QString::fromStdString(inputs_.initial->term));
        soundsLike_->setText(QString::fromStdString(inputs_.initial->soundsLike.value_or("")));
    }
    connect(term_, &QLineEdit::textChanged, this, [this] { refresh(); });
    setOnSave([this] {
        const std::string sounds = soundsLike_->text().toStdString();
        if (inputs_.onSave) {
            inputs_.onSave(term_->text().toStdString(),
                           sounds.empty() ? std::nullopt : std::optional<std::string>(sounds),
                           scopeValue_);
        }
    });
    refresh();
}

bool WordFormSheet::canSave(std::string_view term,
                            const std::function<bool(std::string_view)>& isDuplicateTerm) {
    if (text::isBlank(term)) {
        return false;
    }
    return !(isDuplicateTerm && isDuplicateTerm(term));
}

void WordFormSheet::refresh() {
    const std::string term = term_->text().toStdString();
    const bool duplicate = inputs_.isDuplicateTerm && inputs_.isDuplicateTerm(term);
    duplicate_->setVisible(duplicate);
    setCanSave(canSave(term, inputs_.isDuplicateTerm));
}

} // namespace orlune
