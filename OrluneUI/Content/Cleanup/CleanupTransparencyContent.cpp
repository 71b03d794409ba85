#include "OrluneUI/Content/Cleanup/CleanupTransparencyContent.hpp"

#include "Core/Text/CaseMapping.hpp"
#include "OrluneUI/Content/Cleanup/CleanupFonts.hpp"
#include "OrluneUI/Content/Cleanup/CleanupStageRow.hpp"
#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitCard.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "OrluneUI/Kit/KitShadow.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/OrluneRadius.hpp"
#include "OrluneUI/Kit/OrluneShadow.hpp"
#include "OrluneUI/Kit/OrluneSpacing.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace orlune {
namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

KitCard* card(QWidget* parent) {
    auto* c = new KitCard({OrluneColors::surface, 1, std::nullopt, 1, 1, OrluneRadius::xl}, parent);
    // Its section is as wide as the card: an ancestor with room casts the shadow.
    KitShadow::castBehind(c, OrluneShadow::card, OrluneRadius::xl);
    c->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return c;
}

// A header over a card, the card's own layout left to the caller.
QWidget* section(const std::string& title, QWidget* parent, KitCard** cardOut) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(static_cast<int>(OrluneSpacing::sm));
    auto* header = new KitLabel(CleanupTransparencyContent::headerText(title),
                                OrluneFonts::caption2(), OrluneColors::textTertiary, box);
    column->addWidget(header);
    *cardOut = card(box);
    column->addWidget(*cardOut);
    return box;
}

// "Engine" and its value at the trailing edge; read as the label with the value.
QWidget* valueRow(const QString& label, const QString& value, QWidget* parent) {
    auto* row = new QWidget(parent);
    KitAccessibility::setRole(row, QAccessible::StaticText);
    KitAccessibility::setCombined(row, true);
    KitAccessibility::setLabel(row, label);
    KitAccessibility::setValue(row, value);
    auto* line = new QHBoxLayout(row);
    const int pad = static_cast<int>(OrluneSpacing::md);
    line->setContentsMargins(pad, pad, pad, pad);
    auto* name = new KitLabel(label, CleanupFonts::title(), OrluneColors::textPrimary, row);
    name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    line->addWidget(name, 0, Qt::AlignVCenter);
    line->addStretch(1);
    auto* shown = new KitLabel(value, CleanupFonts::value(), OrluneColors::textSecondary, row);
    shown->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(shown, 0, Qt::AlignVCenter);
    return row;
}

// The prompt as selectable plain text whose height is what its lines need at its width (a
// word-wrapped QLabel asks for the height of a narrower guess).
class PromptText final : public QLabel {
public:
    PromptText(const QString& text, QWidget* parent)
        : QLabel(text, parent) {}
    QSize minimumSizeHint() const override { return {0, fontMetrics().height()}; }
    // As wide as its longest line: the layout narrows it and asks heightForWidth.
    QSize sizeHint() const override {
        int w = 1;
        for (const QString& line : text().split(QLatin1Char('\n'))) {
            w = std::max(w, fontMetrics().horizontalAdvance(line) + 1);
        }
        return {w, heightForWidth(w)};
    }
};

} // namespace

QString CleanupTransparencyContent::headerText(const std::string& title) {
    return q(text::uppercased(title));
}

CleanupTransparencyContent::CleanupTransparencyContent(std::string engineName,
                                                       std::string styleName,
                                                       std::string aiPolishStatus,
                                                       std::vector<CleanupStageInfo> stages,
                                                       std::string promptText, QWidget* parent)
    : QWidget(parent) {
    sections_ = new QVBoxLayout(this);
    sections_->setContentsMargins(0, 0, 0, 0);
    sections_->setSpacing(static_cast<int>(OrluneSpacing::lg));

    KitCard* engineCard = nullptr;
    sections_->addWidget(section("Active rewrite engine", this, &engineCard));
    auto* engineColumn = new QVBoxLayout(engineCard);
    engineColumn->setContentsMargins(0, 0, 0, 0);
    engineColumn->setSpacing(static_cast<int>(OrluneSpacing::none));
    engineRows_ = {valueRow(QStringLiteral("Engine"), q(engineName), engineCard),
                   valueRow(QStringLiteral("Active style"), q(styleName), engineCard),
                   valueRow(QStringLiteral("AI polish"), q(aiPolishStatus), engineCard)};
    KitAccessibility::setIdentifier(engineRows_.front(), QStringLiteral("cleanup.engine"));
    for (QWidget* row : engineRows_) {
        engineColumn->addWidget(row);
    }

    KitCard* stagesCard = nullptr;
    stagesSection_ = section("Cleanup stages · in order", this, &stagesCard);
    KitAccessibility::setIdentifier(stagesSection_, QStringLiteral("cleanup.stages"));
    KitAccessibility::setRole(stagesSection_, QAccessible::List);
    sections_->addWidget(stagesSection_);
    auto* stageColumn = new QVBoxLayout(stagesCard);
    stageColumn->setContentsMargins(0, 0, 0, 0);
    stageColumn->setSpacing(static_cast<int>(OrluneSpacing::none));
    for (std::size_t i = 0; i < stages.size(); ++i) {
        auto* row = new CleanupStageRow(static_cast<int>(i) + 1, std::move(stages[i]), stagesCard);
        stageRows_.push_back(row);
        stageColumn->addWidget(row);
    }

    KitCard* promptCard = nullptr;
    sections_->addWidget(section("LLM prompt · exactly what runs", this, &promptCard));
    auto* promptColumn = new QVBoxLayout(promptCard);
    const int pad = static_cast<int>(OrluneSpacing::lg);
    promptColumn->setContentsMargins(pad, pad, pad, pad);
    prompt_ = new PromptText(q(promptText), promptCard);
    prompt_->setObjectName(QStringLiteral("cleanup.prompt"));
    prompt_->setAccessibleName(QStringLiteral("LLM prompt"));
    prompt_->setTextFormat(Qt::PlainText);
    prompt_->setWordWrap(true);
    prompt_->setFont(OrluneFonts::mono());
    prompt_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Selectable by pointer and keyboard, so the usual commands copy it.
    prompt_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    prompt_->setFocusPolicy(Qt::StrongFocus);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    prompt_->setSizePolicy(policy);
    promptColumn->addWidget(prompt_);
    applyColors();
}

void CleanupTransparencyContent::applyColors() {
    const Appearance a = KitEnvironment::appearance(this);
    QPalette palette = prompt_->palette();
    palette.setColor(QPalette::WindowText, OrluneColors::textPrimary.resolve(a));
    palette.setColor(QPalette::Text, OrluneColors::textPrimary.resolve(a));
    palette.setColor(QPalette::Highlight, OrluneColors::accent.resolve(a, 0.35));
    palette.setColor(QPalette::HighlightedText, OrluneColors::textPrimary.resolve(a));
    prompt_->setPalette(palette);
}

bool CleanupTransparencyContent::event(QEvent* event) {
    if (event->type() == KitEnvironment::changedEventType() || event->type() == QEvent::Polish) {
        applyColors();
    }
    return QWidget::event(event);
}

} // namespace orlune
