#include "Orlune_Vesk/Settings/AccountSection.hpp"

#include "OrluneFeatures/Account/AppleAccountViewModel.hpp"
#include "OrluneFeatures/Account/AppleAuthorizationProviding.hpp"
#include "OrluneFeatures/Account/AppleSignInControl.hpp"
#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "OrluneUI/Kit/KitPainting.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/SymbolView.hpp"
#include "Orlune_Vesk/Settings/SettingsSectionPresence.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace orlune {
namespace {

using Property = AppleAccountViewModel::Property;

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

// A small indeterminate spinner; it turns only while it is painted, so never while hidden.
class ActivitySpinner final : public QWidget {
public:
    explicit ActivitySpinner(QWidget* parent)
        : QWidget(parent) {
        setFixedSize(16, 16);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        KitPainting::drawSpinner(
            p, QRectF(rect()).center(), 6,
            OrluneColors::textSecondary.resolve(KitEnvironment::appearance(this)),
            KitPainting::spinnerTurns());
        QTimer::singleShot(33, this, qOverload<>(&QWidget::update));
    }
};

QVBoxLayout* paddedColumn(QWidget* row, int spacing) {
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(spacing);
    return column;
}

Task<void> refreshAccount(std::shared_ptr<AppleAccountViewModel> account) {
    co_await account->refresh();
}

Task<void> signOutOf(std::shared_ptr<AppleAccountViewModel> account) {
    co_await account->signOut();
}

Task<void> deleteAccountOf(std::shared_ptr<AppleAccountViewModel> account) {
    co_await account->deleteAccount();
}

Task<void> pressSignIn(AppleSignInControl control) {
    co_await control.press();
}

} // namespace

AccountSection::AccountSection(std::shared_ptr<AppleAccountViewModel> account,
                               std::shared_ptr<AppleAuthorizationProviding> provider,
                               QWidget* parent)
    : QWidget(parent)
    , account_(std::move(account))
    , provider_(std::move(provider)) {
    group_ = new SettingsGroup(QStringLiteral("Account"), this);
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->addWidget(group_);
    setObjectName(QStringLiteral("mac.settings.account"));
    for (const Property property : {Property::account, Property::phase}) {
        observations_.push_back(account_->observe(property, [this] { scheduleUpdate(); }));
    }
    // Each time the section comes on screen the account is asked for again; leaving the screen
    // (or this widget's end) cancels that. Only shared state is captured.
    const std::shared_ptr<AppleAccountViewModel> model = account_;
    const std::shared_ptr<Tasks> tasks = tasks_;
    QPointer<AccountSection> self(this);
    new SettingsSectionPresence(
        this,
        [model, tasks, self] {
            Executor* executor = self ? KitEnvironment::executor(self) : nullptr;
            tasks->refresh.cancel();
            if (executor != nullptr) {
                tasks->refresh = spawn(*executor, refreshAccount(model));
            }
        },
        [tasks] { tasks->refresh.cancel(); });
    updateNow();
}

void AccountSection::addRow(QWidget* row) {
    group_->addRow(row);
}

QWidget* AccountSection::card() const {
    return group_->card();
}

AccountSection::~AccountSection() {
    observations_.clear();
    // The confirmations are children of the window, not of this section.
    if (signOutConfirmation_) {
        signOutConfirmation_->deleteLater();
    }
    if (deleteConfirmation_) {
        deleteConfirmation_->deleteLater();
    }
}

void AccountSection::scheduleUpdate() {
    if (updateQueued_) {
        return;
    }
    updateQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        if (updateQueued_) {
            updateNow();
        }
    });
}

void AccountSection::clearRows() {
    for (QWidget* row : {static_cast<QWidget*>(identityRow_), activityRow_, errorRow_, signInRow_,
                         static_cast<QWidget*>(signOutRow_), static_cast<QWidget*>(deleteRow_)}) {
        delete row;
    }
    identityRow_ = nullptr;
    activityRow_ = nullptr;
    activityLabel_ = nullptr;
    errorRow_ = nullptr;
    errorLabel_ = nullptr;
    signInRow_ = nullptr;
    signInButton_ = nullptr;
    signInUnavailable_ = nullptr;
    footnote_ = nullptr;
    signOutRow_ = nullptr;
    deleteRow_ = nullptr;
}

void AccountSection::updateNow() {
    updateQueued_ = false;
    shown_ = account_->sectionState();
    // The focused control is found again by its name in the new rows.
    QString focused;
    if (QWidget* focus = QApplication::focusWidget(); focus != nullptr && isAncestorOf(focus)) {
        focused = focus->objectName();
    }
    clearRows();

    identityRow_ =
        new SettingsValueRow(QStringLiteral("Apple account"), text(shown_.identityValue));
    addRow(identityRow_);

    if (shown_.activityLabel) {
        activityRow_ = new SettingsRowChrome;
        auto* line = new QHBoxLayout(activityRow_);
        line->setContentsMargins(16, 16, 16, 16);
        line->setSpacing(12);
        line->addWidget(new ActivitySpinner(activityRow_), 0, Qt::AlignVCenter);
        activityLabel_ = new KitLabel(text(*shown_.activityLabel),
                                      OrluneFonts::sans(13, QFont::Normal, TextStyle::body),
                                      OrluneColors::textSecondary, activityRow_);
        line->addWidget(activityLabel_, 1, Qt::AlignVCenter);
        // Read as one element: the activity's text.
        KitAccessibility::setLabel(activityRow_, text(*shown_.activityLabel));
        addRow(activityRow_);
    }

    if (shown_.errorMessage) {
        errorRow_ = new SettingsRowChrome;
        auto* line = new QHBoxLayout(errorRow_);
        line->setContentsMargins(16, 16, 16, 16);
        line->setSpacing(6);
        line->addWidget(new SymbolView("exclamationmark.triangle.fill", 12, QFont::DemiBold,
                                       OrluneColors::danger, errorRow_),
                        0, Qt::AlignTop);
        errorLabel_ = new KitLabel(text(*shown_.errorMessage),
                                   OrluneFonts::sans(12, QFont::DemiBold, TextStyle::body),
                                   OrluneColors::danger, errorRow_);
        line->addWidget(errorLabel_, 1);
        addRow(errorRow_);
    }

    if (shown_.showsSignInControl) {
        addSignInRow();
    }

    if (shown_.showsSignOut) {
        signOutRow_ =
            new SettingsActionRow(QStringLiteral("Sign out"), QString::fromUtf8(kSignOutSubtitle),
                                  QStringLiteral("Sign out"), true, [this] { confirmSignOut(); });
        signOutRow_->button()->setObjectName(QStringLiteral("mac.settings.account.signOut"));
        addRow(signOutRow_);
    }

    if (shown_.showsDeleteAccount) {
        const AccountSectionState::Deletion& deletion = AccountSectionState::Deletion::standard;
        deleteRow_ =
            new SettingsActionRow(text(deletion.confirm), text(deletion.summary),
                                  QStringLiteral("Delete…"), true, [this] { confirmDelete(); });
        deleteRow_->button()->setObjectName(QStringLiteral("mac.settings.account.delete"));
        addRow(deleteRow_);
    }

    if (!focused.isEmpty()) {
        if (auto* w = findChild<QWidget*>(focused)) {
            w->setFocus(Qt::OtherFocusReason);
        }
    }
}

void AccountSection::addSignInRow() {
    signInRow_ = new SettingsRowChrome;
    auto* column = paddedColumn(signInRow_, 12);
    AppleSignInControl control(account_, provider_);
    if (const std::optional<std::string> reason = control.unavailableReason()) {
        // Nothing here can sign in: the reason stands where the button would be.
        signInUnavailable_ =
            new KitLabel(text(*reason), OrluneFonts::sans(13, QFont::Normal, TextStyle::body),
                         OrluneColors::textSecondary, signInRow_);
        signInUnavailable_->setMaximumWidth(280);
        column->addWidget(signInUnavailable_, 0, Qt::AlignLeft);
    } else {
        const std::shared_ptr<AppleAccountViewModel> model = account_;
        const std::shared_ptr<AppleAuthorizationProviding> provider = provider_;
        signInButton_ = new SettingsPushButton(
            QString::fromUtf8(AppleSignInControl::kTitle.data(),
                              static_cast<qsizetype>(AppleSignInControl::kTitle.size())),
            false,
            [this, model, provider] {
                Executor* executor = KitEnvironment::executor(this);
                if (executor == nullptr) {
                    return;
                }
                AppleSignInControl pressed(model, provider, {.mainExecutor = executor});
                spawn(*executor, pressSignIn(std::move(pressed)));
            },
            signInRow_);
        signInButton_->setObjectName(QString::fromUtf8(
            AppleSignInControl::kAccessibilityIdentifier.data(),
            static_cast<qsizetype>(AppleSignInControl::kAccessibilityIdentifier.size())));
        signInButton_->setEnabled(control.isEnabled());
        signInButton_->setMaximumWidth(280);
        column->addWidget(signInButton_, 0, Qt::AlignLeft);
    }
    footnote_ =
        new KitLabel(text(shown_.footnote), OrluneFonts::sans(12, QFont::Normal, TextStyle::body),
                     OrluneColors::textTertiary, signInRow_);
    column->addWidget(footnote_);
    addRow(signInRow_);
}

QMessageBox* AccountSection::makeConfirmation(const QString& title, const QString& message,
                                              const QString& confirm, const QString& name) {
    auto* box =
        new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::NoButton, window());
    box->setObjectName(name);
    box->setInformativeText(message);
    box->setAccessibleName(title);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* accept = box->addButton(confirm, QMessageBox::DestructiveRole);
    accept->setObjectName(name + QStringLiteral(".confirm"));
    QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    cancel->setObjectName(name + QStringLiteral(".cancel"));
    // The safe answer is the default, and Escape gives it.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    box->setWindowModality(Qt::WindowModal);
    return box;
}

void AccountSection::confirmSignOut() {
    if (signOutConfirmation_) {
        signOutConfirmation_->raise();
        return;
    }
    QMessageBox* box = makeConfirmation(
        QString::fromUtf8(kSignOutTitle), QString::fromUtf8(kSignOutMessage),
        QStringLiteral("Sign out"), QStringLiteral("mac.settings.account.signOutConfirmation"));
    const std::shared_ptr<AppleAccountViewModel> model = account_;
    QPointer<AccountSection> self(this);
    connect(box, &QMessageBox::buttonClicked, box, [box, model, self](QAbstractButton* button) {
        if (box->buttonRole(button) != QMessageBox::DestructiveRole) {
            return;
        }
        if (Executor* executor = self ? KitEnvironment::executor(self) : nullptr) {
            spawn(*executor, signOutOf(model));
        }
    });
    signOutConfirmation_ = box;
    box->open();
}

void AccountSection::confirmDelete() {
    if (deleteConfirmation_) {
        deleteConfirmation_->raise();
        return;
    }
    const AccountSectionState::Deletion& deletion = AccountSectionState::Deletion::standard;
    QMessageBox* box =
        makeConfirmation(text(deletion.title), text(deletion.message), text(deletion.confirm),
                         QStringLiteral("mac.settings.account.deleteConfirmation"));
    const std::shared_ptr<AppleAccountViewModel> model = account_;
    QPointer<AccountSection> self(this);
    connect(box, &QMessageBox::buttonClicked, box, [box, model, self](QAbstractButton* button) {
        if (box->buttonRole(button) != QMessageBox::DestructiveRole) {
            return;
        }
        if (Executor* executor = self ? KitEnvironment::executor(self) : nullptr) {
            spawn(*executor, deleteAccountOf(model));
        }
    });
    deleteConfirmation_ = box;
    box->open();
}

} // namespace orlune
