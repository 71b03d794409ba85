#include "Orlune_Vesk/Tray/MenuBarPanel.hpp"

#include "OrluneFeatures/QuickDictation/QuickDictationController.hpp"
#include "OrluneFeatures/Reshape/TransformPreviewModel.hpp"
#include "OrluneFeatures/Session/DictationSessionDriver.hpp"
#include "OrluneFeatures/Settings/SettingsViewModel.hpp"
#include "OrluneSpeech/Permissions/DictationPermissionMonitor.hpp"
#include "OrluneUI/Content/IconTitle.hpp"
#include "OrluneUI/Kit/FocusRing.hpp"
#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitCard.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "OrluneUI/Kit/KitTabOrder.hpp"
#include "OrluneUI/Kit/KitTextButton.hpp"
#include "OrluneUI/Kit/OrluneClipboard.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/OrluneRadius.hpp"
#include "OrluneUI/Kit/PlatformLook.hpp"
#include "OrluneUI/Kit/ShareMenu.hpp"
#include "Orlune_Vesk/Permissions/PermissionNotice.hpp"
#include "Orlune_Vesk/Tray/MenuBarActionButton.hpp"
#include "Orlune_Vesk/Tray/MenuBarNoticeCard.hpp"
#include "Orlune_Vesk/Tray/MenuBarRecordButton.hpp"
#include "Orlune_Vesk/Tray/MenuBarReshapeSection.hpp"
#include "Orlune_Vesk/Tray/MenuBarStatusPill.hpp"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace orlune {

namespace {

using Property = QuickDictationController::Property;

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

QFont sans(double size, QFont::Weight weight) {
    return OrluneFonts::sans(size, weight, TextStyle::body);
}

// Shows `widget` exactly while `shown`.
void showIf(QWidget* widget, bool shown) {
    if (widget->isHidden() == shown) {
        widget->setVisible(shown);
    }
}

Task<void> refreshOnce(std::weak_ptr<DictationPermissionMonitor> weak) {
    if (const std::shared_ptr<DictationPermissionMonitor> monitor = weak.lock()) {
        Task<void> refreshing = monitor->refresh(true);
        co_await std::move(refreshing);
    }
}

} // namespace

MenuBarPanel::MenuBarPanel(std::shared_ptr<QuickDictationController> controller, Options options,
                           QWidget* parent)
    : QWidget(parent)
    , controller_(std::move(controller))
    , options_(std::move(options)) {
    if (!controller_ || !options_.permissions) {
        throw std::invalid_argument("The tray panel needs the controller and the permissions");
    }
    KitAccessibility::setIdentifier(this, QStringLiteral("tray.panel"));
    KitAccessibility::setRole(this, QAccessible::Grouping);
    KitAccessibility::setLabel(this, QStringLiteral("Orlune"));
    setFixedWidth(kWidth);
    readEngine();
    readMicrophone();
    build();
    observe();
    refresh();
}

MenuBarPanel::~MenuBarPanel() {
    observations_.clear();
    if (permissionRefresh_) {
        permissionRefresh_->cancel();
    }
}

void MenuBarPanel::build() {
    // The scroll area reaches a focus ring's width into the side padding, and its content is
    // inset by as much: every part sits 22 from the edges, and the rings of the controls
    // inside are not cut at the scroll area's edges.
    constexpr int ring = static_cast<int>(FocusRing::kOffset);
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(kPadding - ring, kPadding, kPadding - ring, kPadding);
    frame->setSpacing(kSpacing);

    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Tab reaches the controls inside; the area itself is no stop.
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->viewport()->setAutoFillBackground(false);
    auto* body = new QWidget;
    body->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(ring, 0, ring, ring);
    column->setSpacing(kSpacing);

    auto* header = new QHBoxLayout;
    header->addWidget(new KitLabel(QStringLiteral("Orlune"),
                                   OrluneFonts::serif(24, QFont::Medium, TextStyle::body),
                                   OrluneColors::textPrimary, body),
                      0, Qt::AlignVCenter);
    header->addStretch(1);
    pill_ = new MenuBarStatusPill(body);
    header->addWidget(pill_, 0, Qt::AlignVCenter);
    column->addLayout(header);

    permissionNotice_ =
        new PermissionNotice(options_.permissions->permission(), options_.privacySettings, body);
    column->addWidget(permissionNotice_);

    record_ = new MenuBarRecordButton(
        [weak = std::weak_ptr<QuickDictationController>(controller_)] {
            if (const auto c = weak.lock()) {
                c->toggle();
            }
        },
        body);
    column->addWidget(record_);

    hint_ = new KitLabel(QString(), OrluneFonts::caption(), OrluneColors::textSecondary, body);
    column->addWidget(hint_);

    messages_ = new QWidget(body);
    auto* messages = new QVBoxLayout(messages_);
    messages->setContentsMargins(0, 0, 0, 0);
    messages->setSpacing(kSpacing);
    failure_ = new MenuBarNoticeCard(OrluneColors::danger, "exclamationmark.triangle.fill",
                                     QString(), QString(), messages_);
    KitAccessibility::setIdentifier(failure_, QStringLiteral("tray.panel.failure"));
    messages->addWidget(failure_);
    engineNotice_ = new IconTitleLabel("arrow.down.circle", QString(), sans(12, QFont::DemiBold),
                                       OrluneColors::accent, messages_);
    KitAccessibility::setIdentifier(engineNotice_, QStringLiteral("recording.engineNotice"));
    messages->addWidget(engineNotice_);
    resultCard_ =
        new KitCard({.fill = OrluneColors::surface, .radius = OrluneRadius::lg}, messages_);
    auto* resultLayout = new QVBoxLayout(resultCard_);
    resultLayout->setContentsMargins(12, 12, 12, 12);
    resultText_ =
        new KitLabel(QString(), sans(14, QFont::Normal), OrluneColors::textPrimary, resultCard_);
    KitAccessibility::setIdentifier(resultText_, QStringLiteral("tray.panel.result"));
    resultLayout->addWidget(resultText_);
    messages->addWidget(resultCard_);
    // The reshape section goes here, between the result and the summary.
    cleanupSummary_ = new IconTitleLabel("wand.and.stars", QString(), sans(12, QFont::DemiBold),
                                         OrluneColors::accent, messages_);
    KitAccessibility::setIdentifier(cleanupSummary_, QStringLiteral("mac.cleanupSummary"));
    messages->addWidget(cleanupSummary_);
    statusLine_ =
        new KitLabel(QString(), OrluneFonts::caption(), OrluneColors::textSecondary, messages_);
    KitAccessibility::setIdentifier(statusLine_, QStringLiteral("tray.panel.status.line"));
    messages->addWidget(statusLine_);
    accessibilityNotice_ =
        new MenuBarNoticeCard(OrluneColors::info, "accessibility", qs(kAccessibilityTitle),
                              qs(kAccessibilityMessage), messages_);
    KitAccessibility::setIdentifier(accessibilityNotice_,
                                    QStringLiteral("tray.panel.accessibilityNotice"));
    if (options_.requestAccessibility) {
        KitTextButton* turnOn = accessibilityNotice_->addButton(qs(kAccessibilityAction),
                                                                options_.requestAccessibility);
        KitAccessibility::setIdentifier(turnOn, QStringLiteral("tray.panel.turnOnAccessibility"));
    }
    messages->addWidget(accessibilityNotice_);
    column->addWidget(messages_);
    column->addStretch(1);
    scroll_->setWidget(body);
    // The panel's canvas shows through (setWidget fills the content's background).
    body->setAutoFillBackground(false);
    frame->addWidget(scroll_);

    actions_ = new QWidget(this);
    auto* actions = new QHBoxLayout(actions_);
    actions->setContentsMargins(ring, 0, ring, 0);
    actions->setSpacing(12);
    copy_ = new MenuBarActionButton(
        QStringLiteral("Copy"), "doc.on.doc", false, [this] { copyResult(); }, actions_);
    KitAccessibility::setIdentifier(copy_, QStringLiteral("tray.panel.copy"));
    paste_ = new MenuBarActionButton(
        QStringLiteral("Paste"), "arrow.down.doc", true, [this] { pasteResult(); }, actions_);
    KitAccessibility::setIdentifier(paste_, QStringLiteral("tray.panel.paste"));
    paste_->setToolTip(qs(kPasteHelp));
    KitAccessibility::setHint(paste_, qs(kPasteHelp));
    actions->addWidget(copy_, 1);
    actions->addWidget(paste_, 1);
    frame->addWidget(actions_);

    auto* divider = new KitCard({.fill = OrluneColors::divider, .radius = 0}, this);
    divider->setFixedHeight(1);
    auto* dividerRow = new QHBoxLayout;
    dividerRow->setContentsMargins(ring, 0, ring, 0);
    dividerRow->addWidget(divider);
    frame->addLayout(dividerRow);

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(ring, 0, ring, 0);
    openWindow_ = new KitTextButton(QStringLiteral("Open Orlune"), sans(14, QFont::DemiBold),
                                    OrluneColors::info, options_.onOpenWindow, this);
    openWindow_->setPressStyle(PressableButtonStyle::silent());
    // A hit area round the words, so that the ring has room and never touches them.
    openWindow_->setMinimumHitTarget(44);
    openWindow_->setFocusRing(OrluneRadius::lg);
    KitAccessibility::setIdentifier(openWindow_, QStringLiteral("tray.panel.openWindow"));
    openWindow_->setVisible(static_cast<bool>(options_.onOpenWindow));
    footer->addWidget(openWindow_);
    footer->addStretch(1);
    quit_ = new KitTextButton(QStringLiteral("Quit"), sans(14, QFont::Normal),
                              OrluneColors::textSecondary, options_.onQuit, this);
    quit_->setPressStyle(PressableButtonStyle::silent());
    quit_->setMinimumHitTarget(44);
    quit_->setFocusRing(OrluneRadius::lg);
    KitAccessibility::setIdentifier(quit_, QStringLiteral("tray.panel.quit"));
    footer->addWidget(quit_);
    frame->addLayout(footer);

    PlatformLook::applyToWidget(scroll_->verticalScrollBar(), KitEnvironment::appearance(this));
}

void MenuBarPanel::observe() {
    for (const Property property :
         {Property::session, Property::sessionState, Property::driverRunning,
          Property::insertionTarget, Property::lastResult, Property::automaticInsertionOutcome,
          Property::needsAccessibilityForPaste, Property::keptUpload}) {
        observations_.push_back(controller_->observe(property, [this] { refresh(); }));
    }
    const SettingsViewModel& settings = controller_->settings();
    observations_.push_back(settings.observe(SettingsViewModel::Property::speechEngine, [this] {
        readEngine();
        refresh();
    }));
    // The engine notice follows the selected model's state.
    observations_.push_back(settings.observe(SettingsViewModel::Property::localEngineAvailability,
                                             [this] { refresh(); }));
    for (const auto property : {SettingsViewModel::Property::audioInputDevices,
                                SettingsViewModel::Property::selectedAudioInputID}) {
        observations_.push_back(settings.observe(property, [this] {
            readMicrophone();
            refresh();
        }));
    }
    // The shortcut hint follows the shortcut.
    const GlobalHotkeySettings& hotkey = settings.globalHotkey();
    for (const auto property :
         {GlobalHotkeySettings::Property::enabled, GlobalHotkeySettings::Property::shortcut}) {
        observations_.push_back(hotkey.observe(property, [this] { refresh(); }));
    }
    observations_.push_back(options_.permissions->observablePermission().observe(
        [this](const DictationPermission&) { refresh(); }));
    // The application's activation refreshes the permission, as the panel's showing does.
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive) {
                    Executor* executor = KitEnvironment::executor(this);
                    if (executor != nullptr) {
                        spawn(*executor, refreshOnce(options_.permissions));
                    }
                }
            });
}

void MenuBarPanel::readEngine() {
    usesLiveEngine_ = options_.usesLiveEngine ? options_.usesLiveEngine() : true;
}

void MenuBarPanel::readMicrophone() {
    activeMicName_ = options_.activeMicName ? options_.activeMicName() : std::nullopt;
}

void MenuBarPanel::refresh() {
    content_ = MenuBarPanelContent::make(MenuBarPanelInputs::read(
        *controller_, options_.permissions->permission(), usesLiveEngine_, activeMicName_));
    apply();
}

void MenuBarPanel::apply() {
    const MenuBarPanelContent& c = content_;
    pill_->setPill(c.pill);
    if (c.permissionNotice) {
        permissionNotice_->setPermission(*c.permissionNotice);
    }
    showIf(permissionNotice_, c.permissionNotice.has_value());
    record_->setContent(c.recordButton);
    if (c.shortcutHint) {
        hint_->setText(qs(*c.shortcutHint));
    }
    showIf(hint_, c.shortcutHint.has_value());

    applyFailure();
    if (c.engineNotice) {
        engineNotice_->setTitle(qs(*c.engineNotice));
    }
    showIf(engineNotice_, c.engineNotice.has_value());
    if (c.resultText) {
        resultText_->setText(qs(*c.resultText));
    }
    showIf(resultCard_, c.resultText.has_value());
    applyReshape();
    if (c.cleanupSummary) {
        cleanupSummary_->setTitle(qs(*c.cleanupSummary));
    }
    showIf(cleanupSummary_, c.cleanupSummary.has_value());
    if (c.statusLine) {
        statusLine_->setText(qs(*c.statusLine));
    }
    showIf(statusLine_, c.statusLine.has_value());
    showIf(accessibilityNotice_, c.accessibilityNotice);

    // A take keeps the panel's height: the row of Copy and Paste stays, with nothing to act on,
    // until the take ends, so the record button does not move from under the pointer.
    const bool running = controller_->driver().isRunning();
    actionsShown_ = c.result.has_value() || (running && actionsShown_);
    showIf(copy_, actionsShown_);
    if (c.result) {
        showIf(paste_, c.paste);
    }
    copy_->setEnabled(c.result.has_value());
    paste_->setEnabled(c.result.has_value());
    showIf(actions_, actionsShown_);
    scroll_->setFixedHeight(static_cast<int>(scrollHeight()));

    // Tab follows the panel from the top: the record button, what the take left (its notices,
    // the reshape section), Copy and Paste, then the footer.
    KitTabOrder::followLayout(this);
    // A finished take hands the keyboard to Copy, not to whatever followed the record button.
    const bool result = c.result.has_value();
    if (result && !hadResult_ && isActiveWindow()) {
        QWidget* focus = QApplication::focusWidget();
        if (focus == nullptr || focus == record_ || focus == openWindow_ || focus == quit_ ||
            !isAncestorOf(focus)) {
            copy_->setFocus(Qt::OtherFocusReason);
        }
    }
    hadResult_ = result;
}

void MenuBarPanel::applyFailure() {
    const std::optional<RecordingFailurePresentation>& failure = content_.failure;
    showIf(failure_, failure.has_value());
    if (!failure) {
        if (!failureButtons_.empty()) {
            failure_->clearButtons();
            failureButtons_.clear();
        }
        return;
    }
    failure_->setTexts(qs(failure->title), qs(failure->message));

    // Its buttons: what fixes a denied permission, where something here does, and the kept
    // recording's two actions while one is offered.
    const DictationPermission permission = controller_->permissionStatus();
    std::optional<std::string> settingsTitle;
    if (failure->showsOpenSettings && options_.privacySettings.actionTitle) {
        settingsTitle = options_.privacySettings.actionTitle(permission);
    }
    std::vector<std::string> wanted;
    if (settingsTitle) {
        wanted.push_back(*settingsTitle);
    }
    if (content_.keptUploadActions) {
        wanted.emplace_back("Send again");
        wanted.emplace_back("Discard");
    }
    if (wanted != failureButtons_) {
        failure_->clearButtons();
        failureButtons_ = wanted;
        if (settingsTitle) {
            // Opens what fixes the permission the selected engine lacks at the moment of the
            // click.
            KitTextButton* settings = failure_->addButton(
                qs(*settingsTitle), [open = options_.privacySettings.open,
                                     weak = std::weak_ptr<QuickDictationController>(controller_)] {
                    const auto c = weak.lock();
                    if (open && c) {
                        open(c->permissionStatus());
                    }
                });
            KitAccessibility::setIdentifier(settings, QStringLiteral("tray.panel.openSettings"));
        }
        if (content_.keptUploadActions) {
            const std::weak_ptr<QuickDictationController> weak = controller_;
            KitTextButton* again = failure_->addButton(QStringLiteral("Send again"), [weak] {
                if (const auto c = weak.lock()) {
                    c->sendKeptUploadAgain();
                }
            });
            KitAccessibility::setIdentifier(again, QStringLiteral("tray.panel.sendAgain"));
            KitTextButton* discard = failure_->addButton(QStringLiteral("Discard"), [weak] {
                if (const auto c = weak.lock()) {
                    c->discardKeptUpload();
                }
            });
            KitAccessibility::setIdentifier(discard, QStringLiteral("tray.panel.discard"));
        }
    }
}

void MenuBarPanel::applyReshape() {
    const std::optional<std::string>& text = content_.reshapeText;
    if (!text || !options_.makeTransformer) {
        if (reshape_) {
            // Hidden now, deleted once the event that led here has been handled.
            reshape_->hide();
            reshape_->deleteLater();
            reshape_ = nullptr;
        }
        return;
    }
    if (reshape_) {
        reshape_->setText(*text);
        reshape_->refreshPaste();
        return;
    }
    // A new section has a new preview model, kept while the section stays.
    std::shared_ptr<Transforming> transformer = options_.makeTransformer();
    if (!transformer) {
        return;
    }
    auto preview = std::make_shared<TransformPreviewModel>(
        std::move(transformer), TransformPreviewModel::noKeepAlive(),
        KitEnvironment::executor(this) != nullptr ? *KitEnvironment::executor(this)
                                                  : Executor::main());
    reshape_ = new MenuBarReshapeSection(controller_, std::move(preview), *text, messages_);
    auto* messages = static_cast<QVBoxLayout*>(messages_->layout());
    messages->insertWidget(messages->indexOf(resultCard_) + 1, reshape_);
}

double MenuBarPanel::scrollHeight() const {
    std::vector<double> heights;
    if (options_.screenHeights) {
        heights = options_.screenHeights();
    } else {
        for (const QScreen* screen : QGuiApplication::screens()) {
            heights.push_back(screen->availableGeometry().height());
        }
    }
    return MenuBarPanelContent::scrollHeight(heights);
}

void MenuBarPanel::copyResult() {
    const std::optional<std::string>& result = controller_->lastResult();
    if (!result) {
        return;
    }
    if (const auto clipboard = ShareServices::of(this).clipboard) {
        clipboard->writeText(*result);
    }
}

void MenuBarPanel::pasteResult() {
    const std::optional<std::string> result = controller_->lastResult();
    if (result) {
        controller_->paste(*result);
    }
}

void MenuBarPanel::refreshPermission() {
    if (permissionRefresh_) {
        permissionRefresh_->cancel();
    }
    Executor* executor = KitEnvironment::executor(this);
    if (executor == nullptr) {
        return;
    }
    permissionRefresh_ = spawn(*executor, refreshOnce(options_.permissions));
}

void MenuBarPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    readEngine();
    readMicrophone();
    refresh();
    refreshPermission();
}

void MenuBarPanel::hideEvent(QHideEvent* event) {
    // The refresh of the showing belongs to it.
    if (permissionRefresh_) {
        permissionRefresh_->cancel();
        permissionRefresh_.reset();
    }
    QWidget::hideEvent(event);
}

bool MenuBarPanel::event(QEvent* event) {
    if (event->type() == KitEnvironment::changedEventType()) {
        PlatformLook::applyToWidget(scroll_->verticalScrollBar(), KitEnvironment::appearance(this));
        update();
    }
    return QWidget::event(event);
}

void MenuBarPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), OrluneColors::background.resolve(KitEnvironment::appearance(this)));
}

} // namespace orlune
