#include "Orlune_Vesk/MainWindow/MainWindowView.hpp"

#include "Core/Async/Task.hpp"
#include "Core/Base/RawEnum.hpp"
#include "Core/Log/OrluneLog.hpp"
#include "OrluneFeatures/QuickDictation/QuickDictationController.hpp"
#include "OrluneFeatures/Reshape/ReshapeEngines.hpp"
#include "OrluneFeatures/Session/DictationSession.hpp"
#include "OrluneFeatures/Session/DictationSessionDriver.hpp"
#include "OrluneFeatures/Workspace/LaunchFixture.hpp"
#include "OrluneSpeech/Permissions/DictationPermissionMonitor.hpp"
#include "OrluneUI/Content/Reshape/OpenReshapeSettingsAction.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "Orlune_Vesk/App/DesktopAppModel.hpp"
#include "Orlune_Vesk/MainWindow/NoticesColumn.hpp"
#include "Orlune_Vesk/MainWindow/RecordingSheet.hpp"
#include "Orlune_Vesk/MainWindow/Sidebar.hpp"
#include "Orlune_Vesk/MainWindow/UnmountedPane.hpp"
#include "Orlune_Vesk/Panes/Common/PaneCanvas.hpp"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

namespace orlune {
namespace {

Task<bool> stillNeeded(std::weak_ptr<DesktopAppModel> model) {
    co_return !model.expired();
}

// Awaits the workspace's load (run once per process; a later call returns at once or joins
// it), then applies the launch fixture's import status and pane.
Task<void> startUpWork(std::weak_ptr<DesktopAppModel> weak, QPointer<MainWindowView> window) {
    std::shared_ptr<OrluneWorkspace> workspace;
    if (const auto model = weak.lock()) {
        workspace = model->workspace();
    }
    if (!workspace) {
        co_return;
    }
    OrluneWorkspace::LoadHooks hooks;
    hooks.isStillNeeded = [weak] { return stillNeeded(weak); };
    Task<void> loading = workspace->load(std::move(hooks));
    co_await std::move(loading);
    const auto model = weak.lock();
    if (!model || !window) {
        co_return;
    }
    const LaunchFixture& fixture = LaunchFixture::current();
    if (fixture.importStatus) {
        switch (*fixture.importStatus) {
        case LaunchFixture::ImportStatus::running:
            model->setAudioImportStatus(AudioImportStatus::importing(3));
            break;
        case LaunchFixture::ImportStatus::success:
            model->setAudioImportStatus(AudioImportStatus::finished({3, 0}));
            break;
        case LaunchFixture::ImportStatus::partial:
            model->setAudioImportStatus(AudioImportStatus::finished({2, 1}));
            break;
        }
    }
    if (fixture.pane) {
        if (const auto pane = fromRaw<Pane>(rawValue(*fixture.pane))) {
            window->selectPane(*pane);
        }
    }
}

Task<void> refreshOnce(std::shared_ptr<DictationPermissionMonitor> permissions) {
    Task<void> refreshing = permissions->refresh(true);
    co_await std::move(refreshing);
}

} // namespace

MainWindowView::MainWindowView(Inputs inputs, PaneRegistry registry, QWidget* parent)
    : QMainWindow(parent)
    , inputs_(std::move(inputs))
    , registry_(std::move(registry)) {
    if (!inputs_.model) {
        throw std::invalid_argument("The main window needs the root model");
    }
    setWindowTitle(QStringLiteral("Orlune"));
    setObjectName(QStringLiteral("main"));
    setAccessibleName(QStringLiteral("Orlune"));
    setMinimumSize(880, 560);
    resize(1080, 720);
    if (inputs_.executor != nullptr) {
        KitEnvironment::setExecutor(this, inputs_.executor);
    }

    // What every pane's factory is handed.
    const std::weak_ptr<DesktopAppModel> weakModel = inputs_.model;
    context_.model = inputs_.model;
    context_.controller = inputs_.controller;
    context_.permissions = inputs_.permissions;
    context_.executor = &executor();
    context_.audioURL =
        [weakModel](
            const std::optional<RecordedAudio>& audio) -> std::optional<std::filesystem::path> {
        const auto model = weakModel.lock();
        return model ? model->audioURL(audio) : std::nullopt;
    };
    context_.makeTransformer = [weakModel, main = &executor()]() -> std::shared_ptr<Transforming> {
        const auto model = weakModel.lock();
        return model ? makeTransformRunner(model->workspace(), *main) : nullptr;
    };
    context_.newDictation = [this] { newDictation(); };
    context_.openSettings = [this] { selectPane(Pane::settings); };
    // The cleanup-information sheet comes with the settings pane.
    context_.openCleanupInfo = {};
    context_.pauseShortcut = inputs_.pauseShortcut;
    context_.resumeShortcut = inputs_.resumeShortcut;

    auto* central = new PaneCanvas(this);
    central->setObjectName(QStringLiteral("window.content"));
    auto* row = new QHBoxLayout(central);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    sidebar_ = new Sidebar(central);
    row->addWidget(sidebar_);
    detail_ = new PaneCanvas(central);
    detail_->setObjectName(QStringLiteral("window.detail"));
    detailLayout_ = new QVBoxLayout(detail_);
    detailLayout_->setContentsMargins(0, 0, 0, 0);
    detailLayout_->setSpacing(0);
    row->addWidget(detail_, 1);
    setCentralWidget(central);

    notices_ =
        new NoticesColumn(inputs_.model, inputs_.permissions, inputs_.privacySettings, central);

    connect(sidebar_, &Sidebar::paneChosen, this, [this](Pane pane) { selectPane(pane); });
    // Every view inside the window reaches the settings pane this way.
    OpenReshapeSettingsAction::install(
        this, OpenReshapeSettingsAction{[this] { selectPane(Pane::settings); }});
    observations_.push_back(inputs_.model->observe(DesktopAppModel::Property::openSettingsPane,
                                                   [this] { selectPane(Pane::settings); }));
    observations_.push_back(
        inputs_.model->settings().observe(SettingsViewModel::Property::speechEngine, [this] {
            refreshFooter();
            if (isVisible()) {
                refreshPermission();
            }
        }));
    refreshFooter();
    sidebar_->setPane(pane_);
    setTabOrder(sidebar_->list(), detail_);
    addCommands();
}

void MainWindowView::addCommands() {
    // The desktop's keys for a window's commands: close, quit, settings, and the tray menu's
    // import, which names Ctrl+Shift+I.
    const auto command = [this](const QString& name, const QKeySequence& keys,
                                std::function<void()> run) {
        auto* action = new QAction(name, this);
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, [run = std::move(run)] { run(); });
        addAction(action);
        return action;
    };
    command(QStringLiteral("Close Window"), QKeySequence(Qt::CTRL | Qt::Key_W),
            [this] { close(); });
    command(QStringLiteral("Settings"), QKeySequence(Qt::CTRL | Qt::Key_Comma),
            [this] { selectPane(Pane::settings); });
    command(QStringLiteral("Quit Orlune"), QKeySequence(Qt::CTRL | Qt::Key_Q), [this] {
        if (inputs_.quit) {
            inputs_.quit();
        }
    });
    command(QStringLiteral("Import Audio File\u2026"),
            QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I), [this] {
                if (inputs_.importAudio && (!inputs_.canImport || inputs_.canImport())) {
                    inputs_.importAudio();
                }
            });
}

MainWindowView::~MainWindowView() {
    observations_.clear();
    if (startUp_) {
        startUp_->cancel();
    }
    if (RecordingSheet* sheet = recordingSheet_) {
        sheet->disarm();
        delete sheet;
    }
    discardPane();
}

Executor& MainWindowView::executor() const {
    return inputs_.executor != nullptr ? *inputs_.executor : Executor::main();
}

void MainWindowView::selectPane(Pane pane) {
    sidebar_->setPane(pane);
    if (pane == pane_ && paneView_) {
        return;
    }
    pane_ = pane;
    if (isVisible()) {
        buildPane();
    }
}

void MainWindowView::buildPane() {
    discardPane();
    QWidget* view = registry_.make(pane_, context_, detail_);
    if (view == nullptr) {
        view = new UnmountedPane(pane_, detail_);
    }
    paneView_ = view;
    detailLayout_->addWidget(view);
    view->show();
    setTabOrder(sidebar_->list(), view);
    notices_->raise();
}

void MainWindowView::discardPane() {
    if (paneView_) {
        QWidget* view = paneView_;
        paneView_ = nullptr;
        // At once: the pane's tasks and observers end with it.
        delete view;
    }
}

void MainWindowView::newDictation() {
    const std::shared_ptr<QuickDictationController>& controller = inputs_.controller;
    if (!controller) {
        return;
    }
    if (recordingSheet_) {
        recordingSheet_->raise();
        recordingSheet_->activateWindow();
        return;
    }
    // The controller is shared with the tray and the shortcut: a take of theirs that still runs
    // is never thrown away for a new one.
    if (controller->isBusy() || controller->driver().isRunning()) {
        askAboutRunningTake();
        return;
    }
    const std::weak_ptr<DesktopAppModel> weakModel = inputs_.model;
    recordingSheet_ = new RecordingSheet(
        controller,
        [weakModel]() -> std::optional<std::string> {
            const auto model = weakModel.lock();
            return model ? model->settings().activeMicName() : std::nullopt;
        },
        [this] { recordingSheetClosed(); }, this);
    if (!controller->start(false)) {
        // Another starter holds the session: the card says what there is.
        OrluneLog::dictation().notice("new dictation not started: the session is held");
    }
    sheetSession_ = controller->session();
    recordingSheet_->open();
}

void MainWindowView::recordingSheetClosed() {
    RecordingSheet* sheet = recordingSheet_;
    recordingSheet_ = nullptr;
    if (sheet != nullptr) {
        sheet->deleteLater();
    }
    const std::shared_ptr<DictationSession> session = std::exchange(sheetSession_, nullptr);
    const std::shared_ptr<QuickDictationController>& controller = inputs_.controller;
    // Closing the sheet discards its take while it still runs; a saved result, and a
    // recording kept for "Send again", stay where the tray and History offer them.
    if (controller && session && controller->session() == session && controller->isBusy()) {
        controller->cancel();
    }
}

void MainWindowView::askAboutRunningTake() {
    auto* question = new QMessageBox(QMessageBox::Question, QStringLiteral("Dictation running"),
                                     QStringLiteral("A dictation is already running."),
                                     QMessageBox::NoButton, this);
    question->setObjectName(QStringLiteral("recording.runningQuestion"));
    question->setInformativeText(
        QStringLiteral("Finish it to save it as usual, then start a new one; or keep it running."));
    QPushButton* finish = question->addButton(QStringLiteral("Finish It"), QMessageBox::AcceptRole);
    QPushButton* keep =
        question->addButton(QStringLiteral("Keep Recording"), QMessageBox::RejectRole);
    question->setDefaultButton(finish);
    question->setEscapeButton(keep);
    question->setWindowModality(Qt::WindowModal);
    question->setAttribute(Qt::WA_DeleteOnClose);
    const std::weak_ptr<QuickDictationController> weak = inputs_.controller;
    connect(finish, &QPushButton::clicked, this, [weak] {
        // A take that is already being transcribed finishes by itself.
        if (const auto controller = weak.lock(); controller && controller->driver().isRunning()) {
            controller->driver().finish();
        }
    });
    question->open();
}

void MainWindowView::refreshPermission() {
    if (inputs_.permissions) {
        spawn(executor(), refreshOnce(inputs_.permissions));
    }
}

void MainWindowView::refreshFooter() {
    sidebar_->setOnDeviceSpeech(
        inputs_.model->hasSupportedEngine(),
        QString::fromStdString(inputs_.model->settings().speechEngineName()));
}

void MainWindowView::startUp() {
    if (startUp_) {
        startUp_->cancel();
    }
    startUp_ = spawn(executor(), startUpWork(inputs_.model, this));
    refreshPermission();
}

void MainWindowView::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!paneView_) {
        buildPane();
    }
    if (!event->spontaneous()) {
        startUp();
    }
    notices_->place(centralWidget()->rect());
}

void MainWindowView::closeEvent(QCloseEvent* event) {
    // The application stays in the tray; the pane's view and its tasks end with the window.
    if (recordingSheet_) {
        recordingSheet_->reject();
    }
    if (startUp_) {
        startUp_->cancel();
        startUp_.reset();
    }
    discardPane();
    event->accept();
    if (inputs_.closed) {
        inputs_.closed();
    }
}

void MainWindowView::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    notices_->place(centralWidget()->rect());
}

bool MainWindowView::event(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest && notices_ != nullptr) {
        notices_->place(centralWidget()->rect());
    }
    return QMainWindow::event(event);
}

} // namespace orlune
