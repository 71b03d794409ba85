#pragma once

#include "Core/Async/Executor.hpp"
#include "Core/Async/Subscription.hpp"
#include "OrluneSpeech/Online/KeptUploadRecordings.hpp"

#include <QWidget>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class QVBoxLayout;

namespace orlune {

class DesktopAppModel;
class KitLabel;
class OrluneButton;
class QuickDictationController;

// The History pane's list of the recordings kept when their online upload failed, each with
// "Send again" (uploads it once more; the dictation it becomes is saved, filed and titled like
// a take) and "Discard" (removes it): reachable from the window, with or without a tray. The
// recording the controller offers goes through the controller's own two actions, so the HUD,
// the tray and the panel follow; any other goes to the workspace. Hidden while nothing is
// kept. The list is read when the pane is shown, when the controller's offer changes and after
// each action. GUI thread; the model and the controller outlive it.
class KeptUploadsSection final : public QWidget {
    Q_OBJECT

public:
    KeptUploadsSection(std::shared_ptr<DesktopAppModel> model,
                       std::shared_ptr<QuickDictationController> controller, Executor& executor,
                       QWidget* parent = nullptr);
    ~KeptUploadsSection() override;

    // The recordings shown, newest first.
    const std::vector<std::filesystem::path>& recordings() const { return shown_; }
    // The row buttons of the recording at `index`.
    OrluneButton* sendAgainButton(std::size_t index) const;
    OrluneButton* discardButton(std::size_t index) const;
    // Why the last send of the recording at `index` failed, as its row says; empty otherwise.
    QString failureText(std::size_t index) const;

    void sendAgain(const std::filesystem::path& recording);
    void discard(const std::filesystem::path& recording);
    // Reads the kept recordings again.
    void reload();

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Row {
        QWidget* widget = nullptr;
        OrluneButton* sendAgain = nullptr;
        OrluneButton* discard = nullptr;
        KitLabel* failure = nullptr;
    };

    bool offeredByController(const std::filesystem::path& recording) const;
    void rebuild();

    std::weak_ptr<DesktopAppModel> model_;
    std::shared_ptr<QuickDictationController> controller_;
    Executor& executor_;
    QVBoxLayout* rowsLayout_;
    std::vector<std::filesystem::path> shown_;
    std::vector<KeptUploadRecordings::Entry> entries_;
    std::vector<Row> rows_;
    // Sends of this section still running, and why the last one of a recording failed.
    std::set<std::filesystem::path> sending_;
    std::map<std::filesystem::path, std::string> failures_;
    std::vector<Subscription> observations_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace orlune
