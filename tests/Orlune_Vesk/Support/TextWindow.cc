// orlune-test-text-window TITLE [--ignores-insertion] [--read-only] [--paste-delay MS]: a
// window with one text
// field that has the focus, for the delivery tests. Prints "ready <window id> <pid>" once
// shown, then "text <contents>" (line breaks as \n) after every change.
//   --ignores-insertion  the field's accessible text accepts an insertion and changes nothing,
//                        as a browser's text area does
//   --read-only          the field takes no paste either
//   --paste-delay MS     a paste shows MS milliseconds after its keys, as in a busy application

#include <unistd.h>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

QLineEdit* ignoringField = nullptr;

// Takes a paste's keys at once and the clipboard later.
class LatePasteLineEdit final : public QLineEdit {
public:
    LatePasteLineEdit(int delayMs, QWidget* parent)
        : QLineEdit(parent)
        , delayMs_(delayMs) {}

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (delayMs_ > 0 && event->matches(QKeySequence::Paste)) {
            QTimer::singleShot(delayMs_, this, [this] { paste(); });
            event->accept();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }

private:
    int delayMs_;
};

// The field's text as AT-SPI reads it, with an insertion that is accepted and dropped.
class IgnoringLineEdit final : public QAccessibleWidget,
                               public QAccessibleTextInterface,
                               public QAccessibleEditableTextInterface {
public:
    explicit IgnoringLineEdit(QLineEdit* field)
        : QAccessibleWidget(field, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        if (type == QAccessible::EditableTextInterface) {
            return static_cast<QAccessibleEditableTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = true;
        s.focusable = true;
        return s;
    }
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Value ? field()->text() : QAccessibleWidget::text(t);
    }

    void selection(int, int* start, int* end) const override {
        *start = field()->selectionStart();
        *end = *start + static_cast<int>(field()->selectedText().size());
    }
    int selectionCount() const override { return field()->hasSelectedText() ? 1 : 0; }
    void addSelection(int start, int end) override { field()->setSelection(start, end - start); }
    void removeSelection(int) override { field()->deselect(); }
    void setSelection(int, int start, int end) override { addSelection(start, end); }
    int cursorPosition() const override { return field()->cursorPosition(); }
    void setCursorPosition(int position) override { field()->setCursorPosition(position); }
    QString text(int start, int end) const override {
        return field()->text().mid(start, end - start);
    }
    int characterCount() const override { return static_cast<int>(field()->text().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* start, int* end) const override {
        *start = 0;
        *end = characterCount();
        return {};
    }

    void deleteText(int, int) override {}
    void insertText(int, const QString&) override {}
    void replaceText(int, int, const QString&) override {}

private:
    QLineEdit* field() const { return static_cast<QLineEdit*>(widget()); }
};

QAccessibleInterface* ignoringFactory(const QString&, QObject* object) {
    if (object != nullptr && object == ignoringField) {
        return new IgnoringLineEdit(ignoringField);
    }
    return nullptr;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    bool ignoresInsertion = false;
    bool readOnly = false;
    int pasteDelayMs = 0;
    QString title = QStringLiteral("field");
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--ignores-insertion") == 0) {
            ignoresInsertion = true;
        } else if (std::strcmp(argv[i], "--read-only") == 0) {
            readOnly = true;
        } else if (std::strcmp(argv[i], "--paste-delay") == 0 && i + 1 < argc) {
            pasteDelayMs = std::atoi(argv[++i]);
        } else {
            title = QString::fromLocal8Bit(argv[i]);
        }
    }
    QWidget window;
    window.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&window);
    auto* field = new LatePasteLineEdit(pasteDelayMs, &window);
    if (ignoresInsertion) {
        ignoringField = field;
        QAccessible::installFactory(&ignoringFactory);
    }
    field->setReadOnly(readOnly);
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
