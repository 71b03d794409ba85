#include "Orlune_Vesk/Settings/SettingsPaneView.hpp"

#include "Core/Async/Handle.hpp"
#include "Core/Base/RawEnum.hpp"
#include "OrluneFeatures/Account/AppleAccountViewModel.hpp"
#include "OrluneFeatures/Library/FoldersViewModel.hpp"
#include "OrluneFeatures/OnlineSettings/OnlineCleanupSettings.hpp"
#include "OrluneFeatures/Settings/SettingsViewModel.hpp"
#include "OrluneSpeech/Permissions/DictationPermissionMonitor.hpp"
#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "OrluneUI/Kit/KitTabOrder.hpp"
#include "OrluneUI/Kit/KitTextButton.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/PlatformLook.hpp"
#include "Orlune_Vesk/Settings/SettingsText.hpp"

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

namespace orlune {
namespace {

constexpr int kPageInset = 28;

// The desktop's own controls of a page (pop-up menus, fields) in the kit's colours; the page
// itself stays unpainted over the pane's canvas.
void applyPlatformLook(QWidget* page, Appearance appearance) {
    for (QWidget* w : page->findChildren<QWidget*>()) {
        if (qobject_cast<QComboBox*>(w) != nullptr || qobject_cast<QLineEdit*>(w) != nullptr) {
            PlatformLook::applyToWidget(w, appearance);
        }
    }
}

QScrollArea* makeScroll(QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setAutoFillBackground(false);
    // Tab goes to the controls inside (the area scrolls to the one that takes the focus); the
    // area itself is only named.
    scroll->setFocusPolicy(Qt::NoFocus);
    return scroll;
}

// The focused control inside `root`, by its identifier, so that a rebuild can give it back.
QString focusedIdentifier(QWidget* root) {
    QWidget* focus = QApplication::focusWidget();
    if (root == nullptr || focus == nullptr || !root->isAncestorOf(focus)) {
        return {};
    }
    return focus->objectName();
}

} // namespace

SettingsPaneView::SettingsPaneView(SettingsPaneInputs inputs, QWidget* parent)
    : QWidget(parent)
    , inputs_(std::move(inputs)) {
    if (!inputs_.model) {
        throw std::invalid_argument("The settings pane needs the settings model.");
    }
    setObjectName(QStringLiteral("mac.settings"));
    KitAccessibility::setLabel(this, QString::fromUtf8(kTitle));
    // The mode is written through the owned polishing settings where the host has them.
    onlineCleanup_ =
        std::dynamic_pointer_cast<OnlineCleanupSettings>(inputs_.model->onlineCleanup());
    accessibilityTrusted_ = inputs_.accessibilityTrusted ? inputs_.accessibilityTrusted() : false;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedWidget(this);
    landingScroll_ = makeScroll(stack_);
    landingScroll_->setAccessibleName(QString::fromUtf8(kTitle));
    pageScroll_ = makeScroll(stack_);
    stack_->addWidget(landingScroll_);
    stack_->addWidget(pageScroll_);
    layout->addWidget(stack_);

    auto* back = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Left), this);
    back->setContext(Qt::WidgetWithChildrenShortcut);
    connect(back, &QShortcut::activated, this, [this] { goBack(); });

    observeModels();
    buildLanding();
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state != Qt::ApplicationActive || !isVisible()) {
                    return;
                }
                refreshAccessibilityTrust();
                inputs_.model->startAudioInputRefresh();
            });
}

SettingsPaneView::~SettingsPaneView() {
    observations_.clear();
    recorder_.reset();
}

QString SettingsPaneView::clearAudioMessage(const QString& sizeText) {
    return QStringLiteral("This permanently deletes ") + sizeText +
           QStringLiteral(" of saved recordings from this ") +
           QStringLiteral("device. Your dictations and notes keep their text \u2014 only the "
                          "audio is removed.");
}

SavedAudioSummary SettingsPaneView::savedAudio() const {
    return inputs_.savedAudioSummary ? inputs_.savedAudioSummary() : SavedAudioSummary{};
}

std::vector<Folder> SettingsPaneView::folderList() const {
    return inputs_.folders ? inputs_.folders->folders() : std::vector<Folder>{};
}

// --- Following the models ---------------------------------------------------------------

void SettingsPaneView::observeModels() {
    SettingsViewModel& model = *inputs_.model;
    for (int p = 0; p <= static_cast<int>(SettingsViewModel::Property::captureAlerts); ++p) {
        observations_.push_back(model.observe(static_cast<SettingsViewModel::Property>(p),
                                              [this] { scheduleRefresh(); }));
    }
    observations_.push_back(model.observe(SettingsViewModel::Property::meteredDownloadPrompt,
                                          [this] { showMeteredPrompt(); }));
    GlobalHotkeySettings& hotkey = model.globalHotkey();
    for (const auto property :
         {GlobalHotkeySettings::Property::enabled, GlobalHotkeySettings::Property::triggerMode,
          GlobalHotkeySettings::Property::shortcut}) {
        observations_.push_back(hotkey.observe(property, [this] { scheduleRefresh(); }));
    }
    if (model.onlineCleanup()) {
        observations_.push_back(
            model.onlineCleanup()->observeChanges([this] { scheduleRefresh(); }));
    }
    if (model.onlineTranscription()) {
        observations_.push_back(
            model.onlineTranscription()->observeChanges([this] { scheduleRefresh(); }));
    }
    if (model.images()) {
        observations_.push_back(model.images()->observeChanges([this] { scheduleRefresh(); }));
    }
    if (inputs_.folders) {
        for (const auto property :
             {FoldersViewModel::Property::folders, FoldersViewModel::Property::lastDeleted}) {
            observations_.push_back(inputs_.folders->observe(property, [this] {
                updateFolderPicker();
                scheduleRefresh();
            }));
        }
    }
    if (inputs_.observeSavedAudio) {
        observations_.push_back(inputs_.observeSavedAudio([this] { scheduleRefresh(); }));
    }
    if (inputs_.permissions) {
        // Delivered on the main thread: the monitor is used there only.
        observations_.push_back(inputs_.permissions->observablePermission().observe(
            [this](const DictationPermission&) { scheduleRefresh(); }));
    }
}

void SettingsPaneView::scheduleRefresh() {
    if (!isVisible()) {
        dirty_ = true;
        return;
    }
    if (refreshQueued_) {
        return;
    }
    refreshQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            refreshQueued_ = false;
            refreshNow();
        },
        Qt::QueuedConnection);
}

void SettingsPaneView::refreshNow() {
    dirty_ = false;
    if (destination_) {
        buildPage();
    } else {
        buildLanding();
    }
}

void SettingsPaneView::refreshAccessibilityTrust() {
    const bool trusted = inputs_.accessibilityTrusted ? inputs_.accessibilityTrusted() : false;
    if (trusted != accessibilityTrusted_) {
        accessibilityTrusted_ = trusted;
        scheduleRefresh();
    }
    Executor* executor = KitEnvironment::executor(this);
    if (inputs_.accessibilityEnabled && executor != nullptr &&
        destination_ == SettingsDestination::shortcut) {
        spawn(*executor, readAccessibilityEnabled(QPointer<SettingsPaneView>(this)));
    }
}

Task<void> SettingsPaneView::readAccessibilityEnabled(QPointer<SettingsPaneView> pane) {
    if (!pane) {
        co_return;
    }
    Task<bool> reading = pane->inputs_.accessibilityEnabled();
    const bool enabled = co_await std::move(reading);
    if (pane && enabled != pane->accessibilityEnabled_) {
        pane->accessibilityEnabled_ = enabled;
        pane->scheduleRefresh();
    }
}

void SettingsPaneView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!landingApplied_) {
        landingApplied_ = true;
        if (inputs_.landing && !destination_) {
            open(inputs_.landing->destination);
        }
    }
    if (dirty_) {
        refreshNow();
    }
    if (!appeared_) {
        appeared_ = true;
        if (Executor* executor = KitEnvironment::executor(this)) {
            spawn(*executor, appear(QPointer<SettingsPaneView>(this), inputs_.model));
        }
    }
}

void SettingsPaneView::hideEvent(QHideEvent* event) {
    // A capture ends with the pane out of sight; the grab comes back.
    if (recorder_) {
        recorder_->stop();
    }
    appeared_ = false;
    QWidget::hideEvent(event);
}

Task<void> SettingsPaneView::appear(QPointer<SettingsPaneView> pane,
                                    std::shared_ptr<SettingsViewModel> model) {
    co_await model->refreshAudioInputs();
    if (pane) {
        pane->refreshAccessibilityTrust();
    }
}

void SettingsPaneView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), OrluneColors::background.resolve(KitEnvironment::appearance(this)));
}

bool SettingsPaneView::event(QEvent* event) {
    if (event->type() == KitEnvironment::changedEventType()) {
        update();
        scheduleRefresh();
    }
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && destination_) {
        goBack();
        return true;
    }
    return QWidget::event(event);
}

// --- Navigation -------------------------------------------------------------------------

void SettingsPaneView::open(SettingsDestination destination) {
    if (destination_ != destination) {
        leavePage();
    }
    destination_ = destination;
    buildPage();
    stack_->setCurrentWidget(pageScroll_);
    if (auto* back = pageContent_->findChild<QWidget*>(QStringLiteral("mac.settings.back"))) {
        back->setFocus(Qt::OtherFocusReason);
    }
}

void SettingsPaneView::goBack() {
    if (!destination_) {
        return;
    }
    const SettingsDestination left = *destination_;
    leavePage();
    destination_.reset();
    buildLanding();
    stack_->setCurrentWidget(landingScroll_);
    const QString row = QStringLiteral("mac.settings.group.") + settingsText(rawValue(left));
    if (auto* w = landingContent_->findChild<QWidget*>(row)) {
        w->setFocus(Qt::OtherFocusReason);
    }
}

void SettingsPaneView::leavePage() {
    // The recorder belongs to the page shown: leaving ends its capture.
    recorder_.reset();
    if (folderSheet_) {
        folderSheet_->close();
    }
}

// --- The scaffold -------------------------------------------------------------------------

QWidget* SettingsPaneView::makeScaffold(const QString& title, bool withBack,
                                        QVBoxLayout*& content) {
    auto* page = new QWidget;
    page->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(kPageInset, kPageInset, kPageInset, kPageInset);
    column->setSpacing(22);
    if (withBack) {
        auto* back = new KitTextButton(
            QString::fromUtf8(kTitle), OrluneFonts::sans(13, QFont::DemiBold, TextStyle::body),
            OrluneColors::accent, [this] { goBack(); }, page);
        back->setSymbol("chevron.left");
        back->setMinimumHitTarget(44);
        back->setFocusRing(8);
        back->setObjectName(QStringLiteral("mac.settings.back"));
        KitAccessibility::setLabel(back, QStringLiteral("Back to Settings"));
        column->addWidget(back, 0, Qt::AlignLeft);
    }
    auto* heading = new KitLabel(title, OrluneFonts::serif(26, QFont::Medium, TextStyle::body),
                                 OrluneColors::textPrimary, page);
    heading->setObjectName(QStringLiteral("mac.settings.title"));
    KitAccessibility::setRole(heading, QAccessible::Heading);
    column->addWidget(heading);
    content = new QVBoxLayout;
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(12);
    column->addLayout(content);
    column->addStretch(1);
    return page;
}

void SettingsPaneView::buildLanding() {
    const QString focus = focusedIdentifier(landingContent_);
    const int scrolled = landingScroll_->verticalScrollBar()->value();
    QVBoxLayout* content = nullptr;
    QWidget* page = makeScaffold(QString::fromUtf8(kTitle), false, content);

    SettingsSummaryContext context;
    context.folders = folderList();
    if (inputs_.account) {
        context.accountIdentity = inputs_.account->sectionState().identityValue;
    }
    for (const SettingsSection& section : settingsSections(SettingsPlatform::macOS)) {
        auto* group = new SettingsGroup(QString::fromStdString(section.title), page);
        for (const SettingsDestination destination : section.destinations) {
            if (destination == SettingsDestination::account && !inputs_.account) {
                continue;
            }
            auto* row = new SettingsDestinationRow(
                settingsText(title(destination, SettingsPlatform::macOS)),
                QString::fromStdString(summary(destination, *inputs_.model, context)),
                std::string(systemImage(destination)), [this, destination] { open(destination); });
            row->setObjectName(QStringLiteral("mac.settings.group.") +
                               settingsText(rawValue(destination)));
            group->addRow(row);
        }
        content->addWidget(group);
    }

    QWidget* old = landingScroll_->takeWidget();
    landingScroll_->setWidget(page);
    // The scroll area fills its widget; the pane's canvas shows through instead.
    page->setAutoFillBackground(false);
    landingContent_ = page;
    if (old != nullptr) {
        old->deleteLater();
    }
    applyPlatformLook(page, KitEnvironment::appearance(this));
    PlatformLook::applyToWidget(landingScroll_->verticalScrollBar(),
                                KitEnvironment::appearance(this));
    landingScroll_->verticalScrollBar()->setValue(scrolled);
    if (!focus.isEmpty()) {
        if (auto* w = page->findChild<QWidget*>(focus)) {
            w->setFocus(Qt::OtherFocusReason);
        }
    }
}

void SettingsPaneView::buildPage() {
    if (!destination_) {
        return;
    }
    const QString focus = focusedIdentifier(pageContent_);
    const int scrolled = pageScroll_->verticalScrollBar()->value();
    QVBoxLayout* content = nullptr;
    QWidget* page =
        makeScaffold(settingsText(title(*destination_, SettingsPlatform::macOS)), true, content);
    pageScroll_->setAccessibleName(settingsText(title(*destination_, SettingsPlatform::macOS)));
    page->setObjectName(QStringLiteral("mac.settings.page.") +
                        settingsText(rawValue(*destination_)));
    // Built inside the scroll area, so that the rows know their appearance and executor, but
    // shown only once complete: rows added to a page on screen stay out of its layout until the
    // next turn, so the scroll range would be the empty scaffold's and the position kept below
    // would be clamped to the top, leaving the focused control out of view.
    page->setParent(pageScroll_->viewport());
    pageContent_ = page;
    switch (*destination_) {
    case SettingsDestination::dictation:
        buildDictationPage(content);
        break;
    case SettingsDestination::polishing:
        buildPolishingPage(content);
        break;
    case SettingsDestination::shortcut:
        buildShortcutPage(content);
        break;
    case SettingsDestination::library:
        buildLibraryPage(content);
        break;
    case SettingsDestination::keyboard:
        // Nothing on this platform.
        break;
    case SettingsDestination::privacy:
        buildPrivacyPage(content);
        break;
    case SettingsDestination::account:
        if (inputs_.account && inputs_.sections.account) {
            content->addWidget(inputs_.sections.account(page));
        }
        break;
    }
    KitTabOrder::followLayout(page);
    QWidget* old = pageScroll_->takeWidget();
    pageScroll_->setWidget(page);
    page->setAutoFillBackground(false);
    if (old != nullptr) {
        old->deleteLater();
    }
    applyPlatformLook(page, KitEnvironment::appearance(this));
    PlatformLook::applyToWidget(pageScroll_->verticalScrollBar(), KitEnvironment::appearance(this));
    pageScroll_->verticalScrollBar()->setValue(scrolled);
    if (!focus.isEmpty()) {
        if (auto* w = page->findChild<QWidget*>(focus)) {
            w->setFocus(Qt::OtherFocusReason);
        }
    }
    scrollToAnchor();
}

void SettingsPaneView::scrollToAnchor() {
    if (!inputs_.landing || !inputs_.landing->anchor || anchorScrollQueued_) {
        return;
    }
    // Measured once the page is on screen and its nested layouts have settled: during the
    // build the rows still have their first sizes, and a section moved into the page lays
    // itself out only then.
    anchorScrollQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            anchorScrollQueued_ = false;
            scrollToAnchorNow();
        },
        Qt::QueuedConnection);
}

void SettingsPaneView::scrollToAnchorNow() {
    if (!inputs_.landing || !inputs_.landing->anchor || pageContent_ == nullptr) {
        return;
    }
    const SettingsLanding::Anchor anchor = *inputs_.landing->anchor;
    auto* target = pageContent_->findChild<QWidget*>(settingsText(rawValue(anchor)));
    if (target == nullptr) {
        return;
    }
    // A layout that grows posts another request to its parent: a few rounds reach the page.
    for (int round = 0; round < 4; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
    const QPoint top = target->mapTo(pageContent_, QPoint(0, 0));
    const int viewport = pageScroll_->viewport()->height();
    const int y =
        SettingsLanding::isTestRow(anchor) ? top.y() + target->height() - viewport : top.y();
    pageScroll_->verticalScrollBar()->setValue(std::max(0, y));
}

// --- The metered-download confirmation -------------------------------------------------------

void SettingsPaneView::showMeteredPrompt() {
    const std::optional<MeteredDownloadPrompt>& prompt = inputs_.model->meteredDownloadPrompt();
    if (!prompt) {
        if (meteredDialog_) {
            meteredDialog_->close();
        }
        return;
    }
    if (meteredDialog_) {
        meteredDialog_->setText(QString::fromStdString(prompt->message()));
        return;
    }
    auto* box =
        new QMessageBox(QMessageBox::Question, settingsText(MeteredDownloadPrompt::title),
                        QString::fromStdString(prompt->message()), QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("mac.settings.meteredDownload"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* download =
        box->addButton(settingsText(MeteredDownloadPrompt::confirmTitle), QMessageBox::AcceptRole);
    download->setObjectName(QStringLiteral("mac.settings.meteredDownload.confirm"));
    QPushButton* notNow = box->addButton(QStringLiteral("Not now"), QMessageBox::RejectRole);
    notNow->setObjectName(QStringLiteral("mac.settings.meteredDownload.cancel"));
    box->setDefaultButton(notNow);
    box->setEscapeButton(notNow);
    PlatformLook::applyToWidget(box, KitEnvironment::appearance(this));
    connect(box, &QMessageBox::finished, this, [this, box, download] {
        const bool confirmed = box->clickedButton() == download;
        std::shared_ptr<SettingsViewModel> model = inputs_.model;
        if (confirmed) {
            model->confirmMeteredDownload();
        } else if (model->meteredDownloadPrompt()) {
            // Closed in any other way: no download.
            model->setMeteredDownloadPrompt(std::nullopt);
        }
    });
    meteredDialog_ = box;
    box->open();
}

} // namespace orlune
