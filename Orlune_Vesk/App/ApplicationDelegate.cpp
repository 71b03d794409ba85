#include "Orlune_Vesk/App/ApplicationDelegate.hpp"

#include "Core/Async/Executor.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Log/OrluneLog.hpp"

#include <QGuiApplication>

namespace orlune {

ApplicationDelegate::ApplicationDelegate(QObject* parent)
    : QObject(parent) {}

void ApplicationDelegate::install() {
    QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
                     [this](Qt::ApplicationState state) {
                         if (state == Qt::ApplicationActive) {
                             applicationDidBecomeActive();
                         }
                     });
}

void ApplicationDelegate::applicationDidFinishLaunching() {
    refresh(kLaunched);
}

void ApplicationDelegate::applicationDidBecomeActive() {
    refresh(kActivated);
}

void ApplicationDelegate::refresh(const char* message) {
    OrluneLog::permissions().notice(message);
    if (!permissions_) {
        OrluneLog::permissions().error(kNoMonitor);
        return;
    }
    if (Executor::hasMain()) {
        spawn(Executor::main(), permissions_->refresh(true));
    }
}

} // namespace orlune
