#pragma once

#include "Core/Records/CleanupStageInfo.hpp"

#include <QWidget>
#include <string>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace orlune {

class CleanupStageRow;

// How a transcript is cleaned up, as the "How cleanup works" sheet shows it: three sections
// stacked by the caller's spacing (layout()), each a header over a card. The engine card lists
// the rewrite engine, the style and the polish status; the stages card numbers every stage in
// running order; the prompt card shows the exact prompt, selectable for copying. Everything is
// shown verbatim as given; it computes nothing and offers no action. Identifiers:
// "cleanup.engine" (the engine row), "cleanup.stages" (the stages section), "cleanup.prompt".
// GUI thread.
class CleanupTransparencyContent final : public QWidget {
    Q_OBJECT

public:
    CleanupTransparencyContent(std::string engineName, std::string styleName,
                               std::string aiPolishStatus, std::vector<CleanupStageInfo> stages,
                               std::string promptText, QWidget* parent = nullptr);

    // The three sections, for the caller to space.
    QVBoxLayout* sectionLayout() const { return sections_; }
    // The engine, style and polish rows, in order.
    const std::vector<QWidget*>& engineRows() const { return engineRows_; }
    const std::vector<CleanupStageRow*>& stageRows() const { return stageRows_; }
    QWidget* stagesSection() const { return stagesSection_; }
    QLabel* prompt() const { return prompt_; }

    // The header's text: the title in upper case.
    static QString headerText(const std::string& title);

protected:
    bool event(QEvent* event) override;

private:
    void applyColors();

    QVBoxLayout* sections_ = nullptr;
    std::vector<QWidget*> engineRows_;
    std::vector<CleanupStageRow*> stageRows_;
    QWidget* stagesSection_ = nullptr;
    QLabel* prompt_ = nullptr;
};

} // namespace orlune
