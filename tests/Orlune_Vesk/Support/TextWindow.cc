// orlune-test-text-window TITLE: a window with one text field that has the focus, for the
// delivery tests. Prints "ready <window id> <pid>" once shown, then "text <contents>" (line
// breaks as \n) after every change.

#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("field"));
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit(&window);
    layout->addWidget(field);
    window.resize(420, 80);
    QObject::connect(field, &QLineEdit::textChanged, [](const QString& text) {
        QString line = text;
        line.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
        std::printf("text %s\n", line.toUtf8().constData());
        std::fflush(stdout);
    });
    window.show();
    window.activateWindow();
    field->setFocus();
    QTimer::singleShot(200, [&window, field] {
        window.activateWindow();
        field->setFocus();
        std::printf("ready %llu %d\n", static_cast<unsigned long long>(window.winId()),
                    static_cast<int>(::getpid()));
        std::fflush(stdout);
    });
    return QApplication::exec();
}
