#include "Orlune_Vesk/Panes/History/KeptUploadsSection.hpp"

#include "Core/Async/Handle.hpp"
#include "Core/Async/Task.hpp"
#include "Core/Base/Date.hpp"
#include "Core/Engines/ByteCountText.hpp"
#include "Core/Errors/ErrorDescription.hpp"
#include "Core/Formatting/OrluneDateFormat.hpp"
#include "OrluneFeatures/QuickDictation/QuickDictationController.hpp"
#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "OrluneUI/Kit/OrluneButton.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "Orlune_Vesk/App/DesktopAppModel.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <optional>

namespace orlune {

namespace {

struct SendOutcome {
    std::optional<std::string> failure;
};

Task<SendOutcome> sendThroughWorkspace(std::weak_ptr<DesktopAppModel> weak,
                                       std::filesystem::path recording) {
    std::shared_ptr<DesktopAppModel> model = weak.lock();
    if (!model) {
        co_return SendOutcome{};
    }
    const std::shared_ptr<OrluneWorkspace> workspace = model->workspace();
    model.reset();
    Dictation saved;
    try {
        Task<Dictation> sending = workspace->sendKeptUploadAgain(std::move(recording));
        saved = co_await std::move(sending);
    } catch (...) {
        co_return SendOutcome{userFacingDescription(std::current_exception())};
    }
    // Filed, titled and listed like any saved take.
    if (const auto owner = weak.lock()) {
        Task<void> finalizing = owner->finalizeDictationNow(saved);
        co_await std::move(finalizing);
    }
    co_return SendOutcome{};
}

Task<void> sendAndReport(std::weak_ptr<DesktopAppModel> model, std::filesystem::path recording,
                         std::function<void(SendOutcome)> done) {
    Task<SendOutcome> sending = sendThroughWorkspace(std::move(model), std::move(recording));
    const SendOutcome outcome = co_await std::move(sending);
    done(outcome);
}

} // namespace

KeptUploadsSection::KeptUploadsSection(std::shared_ptr<DesktopAppModel> model,
                                       std::shared_ptr<QuickDictationController> controller,
                                       Executor& executor, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , controller_(std::move(controller))
    , executor_(executor) {
    KitAccessibility::setIdentifier(this, QStringLiteral("history.keptUploads"));
    KitAccessibility::setRole(this, QAccessible::Grouping);
    setAccessibleName(QStringLiteral("Recordings waiting to be sent"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 12, 22, 0);
    column->setSpacing(8);
    auto* title = new KitLabel(QStringLiteral("Recordings waiting to be sent"),
                               OrluneFonts::headline(), OrluneColors::textPrimary, this);
    column->addWidget(title);
    auto* note = new KitLabel(QStringLiteral("Their upload failed. Send one again to save it as "
                                             "a dictation, or discard it. Each is kept a week."),
                              OrluneFonts::caption(), OrluneColors::textSecondary, this);
    column->addWidget(note);
    rowsLayout_ = new QVBoxLayout;
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(8);
    column->addLayout(rowsLayout_);
    if (controller_) {
        observations_.push_back(controller_->observe(QuickDictationController::Property::keptUpload,
                                                     [this] { reload(); }));
    }
    reload();
}

KeptUploadsSection::~KeptUploadsSection() {
    *alive_ = false;
    observations_.clear();
}

OrluneButton* KeptUploadsSection::sendAgainButton(std::size_t index) const {
    return index < rows_.size() ? rows_[index].sendAgain : nullptr;
}

OrluneButton* KeptUploadsSection::discardButton(std::size_t index) const {
    return index < rows_.size() ? rows_[index].discard : nullptr;
}

QString KeptUploadsSection::failureText(std::size_t index) const {
    return index < rows_.size() && rows_[index].failure != nullptr ? rows_[index].failure->text()
                                                                   : QString();
}

bool KeptUploadsSection::offeredByController(const std::filesystem::path& recording) const {
    return controller_ && controller_->keptUpload() &&
           controller_->keptUpload()->recording == recording;
}

void KeptUploadsSection::sendAgain(const std::filesystem::path& recording) {
    if (offeredByController(recording)) {
        controller_->sendKeptUploadAgain();
        return;
    }
    if (sending_.contains(recording)) {
        return;
    }
    sending_.insert(recording);
    failures_.erase(recording);
    rebuild();
    spawn(executor_,
          sendAndReport(model_, recording, [this, alive = alive_, recording](SendOutcome outcome) {
              if (!*alive) {
                  return;
              }
              sending_.erase(recording);
              if (outcome.failure) {
                  failures_[recording] = *outcome.failure;
              }
              reload();
          }));
}

void KeptUploadsSection::discard(const std::filesystem::path& recording) {
    if (offeredByController(recording)) {
        controller_->discardKeptUpload();
    } else if (!sending_.contains(recording)) {
        if (const auto model = model_.lock()) {
            model->workspace()->discardKeptUpload(recording);
        }
        failures_.erase(recording);
    }
    reload();
}

void KeptUploadsSection::reload() {
    entries_.clear();
    shown_.clear();
    if (const auto model = model_.lock()) {
        if (const auto kept = model->workspace()->keptUploads()) {
            entries_ = kept->list();
        }
    }
    for (const KeptUploadRecordings::Entry& entry : entries_) {
        shown_.push_back(entry.recording);
    }
    rebuild();
}

void KeptUploadsSection::rebuild() {
    for (const Row& row : rows_) {
        delete row.widget;
    }
    rows_.clear();
    const Date now = Date::now();
    for (const KeptUploadRecordings::Entry& kept : entries_) {
        const KeptUploadRecordings::Entry* entry = &kept;
        const std::filesystem::path recording = kept.recording;
        const bool controllerSends =
            offeredByController(recording) && controller_->keptUpload()->sending;
        const bool busy = controllerSends || sending_.contains(recording);
        std::optional<std::string> failure;
        if (offeredByController(recording) && controller_->keptUpload()->failure) {
            failure = controller_->keptUpload()->failure->errorDescription();
        } else if (const auto found = failures_.find(recording); found != failures_.end()) {
            failure = found->second;
        }

        Row row;
        row.widget = new QWidget(this);
        auto* line = new QHBoxLayout(row.widget);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(12);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        const QString when = QString::fromStdString(
            "Recorded " +
            OrluneDateFormat::absolute(Date::fromSecondsSince1970(double(entry->writtenAt)), now) +
            " \u00B7 " + byteCountFileText(entry->bytes));
        auto* label =
            new KitLabel(busy ? QStringLiteral("Sending again\u2026") : when,
                         OrluneFonts::subheadline(), OrluneColors::textPrimary, row.widget);
        texts->addWidget(label);
        if (failure && !busy) {
            row.failure = new KitLabel(QString::fromStdString(*failure), OrluneFonts::caption(),
                                       OrluneColors::danger, row.widget);
            texts->addWidget(row.failure);
        }
        line->addLayout(texts, 1);
        row.discard = new OrluneButton(
            QStringLiteral("Discard"), "trash", OrluneButtonKind::secondary, false, false,
            [this, recording] { discard(recording); }, row.widget);
        row.sendAgain = new OrluneButton(
            QStringLiteral("Send again"), "arrow.clockwise", OrluneButtonKind::primary, busy, false,
            [this, recording] { sendAgain(recording); }, row.widget);
        row.discard->setEnabled(!busy);
        row.sendAgain->setEnabled(!busy);
        // Each row's buttons say which recording they act on.
        row.discard->setAccessibleDescription(when);
        row.sendAgain->setAccessibleDescription(when);
        line->addWidget(row.discard, 0, Qt::AlignVCenter);
        line->addWidget(row.sendAgain, 0, Qt::AlignVCenter);
        rowsLayout_->addWidget(row.widget);
        rows_.push_back(row);
    }
    setVisible(!rows_.empty());
}

void KeptUploadsSection::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Another window (the tray, the HUD) may have sent or discarded one meanwhile.
    reload();
}

} // namespace orlune
