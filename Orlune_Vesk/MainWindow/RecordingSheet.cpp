#include "Orlune_Vesk/MainWindow/RecordingSheet.hpp"

#include "OrluneFeatures/QuickDictation/QuickDictationController.hpp"
#include "OrluneUI/Kit/KitAccessibility.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "OrluneUI/Kit/OrluneButton.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace orlune {

RecordingSheet::RecordingSheet(std::shared_ptr<QuickDictationController> controller,
                               std::function<std::optional<std::string>()> activeMicName,
                               std::function<void()> onClosed, QWidget* parent)
    : RecordingHUDSheet(controller,
                        Options{
                            .title = QStringLiteral("New dictation"),
                            .identifier = QStringLiteral("recording.sheet"),
                            .card =
                                {
                                    .activeMicName = std::move(activeMicName),
                                    .engineNotice =
                                        [c = std::weak_ptr<QuickDictationController>(controller)] {
                                            const auto locked = c.lock();
                                            return locked ? locked->engineNotice() : std::nullopt;
                                        },
                                    .finishActionTitle = kFinishTitle,
                                    .onClose = {},
                                },
                            .onClosed = std::move(onClosed),
                        },
                        parent) {
    resultRow_ = new QWidget(this);
    auto* row = new QHBoxLayout(resultRow_);
    // Room for the buttons' focus rings.
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(12);
    result_ = new KitLabel({}, OrluneFonts::body(), OrluneColors::textPrimary, resultRow_);
    KitAccessibility::setIdentifier(result_, QStringLiteral("recording.result"));
    row->addWidget(result_, 1);
    copy_ = new OrluneButton(
        QStringLiteral("Copy"), "doc.on.doc", OrluneButtonKind::secondary, false, false,
        [this] {
            if (const std::optional<std::string>& text = this->controller()->lastResult()) {
                QGuiApplication::clipboard()->setText(QString::fromStdString(*text));
                close();
            }
        },
        resultRow_);
    KitAccessibility::setIdentifier(copy_, QStringLiteral("recording.copy"));
    row->addWidget(copy_, 0, Qt::AlignTop);
    column()->addWidget(resultRow_);

    using P = QuickDictationController::Property;
    for (const P property : {P::session, P::sessionState, P::lastResult}) {
        observations_.push_back(this->controller()->observe(property, [this] { refresh(); }));
    }
    refresh();
}

RecordingSheet::~RecordingSheet() {
    observations_.clear();
}

void RecordingSheet::refresh() {
    const std::optional<std::string>& text = controller()->lastResult();
    const bool shows = text && !text->empty() && !controller()->isBusy();
    result_->setText(shows ? QString::fromStdString(*text) : QString());
    resultRow_->setVisible(shows);
    if (shows) {
        // Return copies once there is something to copy.
        copy_->setFocus();
    }
}

} // namespace orlune
