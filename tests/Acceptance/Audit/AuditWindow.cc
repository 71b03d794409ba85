// orlune-test-audit-window clean|faults: the accessibility audit's own window, titled "Audit
// window": a labelled field, a button, a check box and a labelled combo box; with "faults" also a
// button with an icon and no name, a button that takes the focus on a click but never from Tab,
// and a combo box nothing labels. Prints "ready <pid>" once shown.

#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const bool faults = argc > 1 && std::strcmp(argv[1], "faults") == 0;
    QWidget window;
    window.setWindowTitle(QStringLiteral("Audit window"));
    auto* layout = new QFormLayout(&window);
    auto* title = new QLineEdit(&window);
    layout->addRow(QStringLiteral("Title"), title);
    layout->addRow(new QPushButton(QStringLiteral("Save"), &window));
    layout->addRow(new QCheckBox(QStringLiteral("Keep audio"), &window));
    auto* engine = new QComboBox(&window);
    engine->addItems({QStringLiteral("PocketSphinx"), QStringLiteral("Moonshine")});
    layout->addRow(QStringLiteral("Engine"), engine);
    if (faults) {
        auto* unnamed = new QPushButton(&window);
        unnamed->setIcon(window.style()->standardIcon(QStyle::SP_TrashIcon));
        layout->addRow(unnamed);
        auto* clickOnly = new QPushButton(QStringLiteral("Share"), &window);
        clickOnly->setFocusPolicy(Qt::ClickFocus);
        layout->addRow(clickOnly);
        auto* unlabelled = new QComboBox(&window);
        unlabelled->addItem(QStringLiteral("Casual"));
        layout->addRow(unlabelled);
    }
    window.show();
    QTimer::singleShot(200, [] {
        std::printf("ready %d\n", static_cast<int>(::getpid()));
        std::fflush(stdout);
    });
    return QApplication::exec();
}
