#pragma once

#include "Core/Async/Subscription.hpp"
#include "Core/Records/CleanupStageInfo.hpp"

#include <QDialog>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QPushButton;
class QScrollArea;

namespace orlune {

class CleanupTransparencyContent;
class DesktopAppModel;

// The "How cleanup works" sheet: read-only, how the next dictation will be cleaned up (the
// engine, the active style, the state of AI polishing, the stages in running order, the exact
// prompt). It computes nothing: it reads the five values from its source each time it draws
// and redraws when the source changes. "Done", Return and Escape close it and change nothing.
// At least 480 by 480, 560 by 640 at first. GUI thread.
class CleanupTransparencySheet final : public QDialog {
    Q_OBJECT

public:
    struct Values {
        std::string engineName;
        std::string styleName;
        std::string aiPolishStatus;
        std::vector<CleanupStageInfo> stages;
        std::string promptText;
    };
    struct Source {
        std::function<Values()> read;
        // Each starts telling of changes of what `read` reads.
        std::vector<std::function<Subscription(std::function<void()>)>> changes;
    };

    // The application's: the cleanup composition, the style model and the settings model.
    static Source of(const std::shared_ptr<DesktopAppModel>& model);

    explicit CleanupTransparencySheet(Source source, QWidget* parent = nullptr);
    ~CleanupTransparencySheet() override;

    QPushButton* doneButton() const { return done_; }
    CleanupTransparencyContent* content() const { return content_; }
    QScrollArea* scrollArea() const { return scroll_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void redraw();

    Source source_;
    QPushButton* done_;
    QScrollArea* scroll_;
    CleanupTransparencyContent* content_ = nullptr;
    bool redrawQueued_ = false;
    std::vector<Subscription> observations_;
};

} // namespace orlune
