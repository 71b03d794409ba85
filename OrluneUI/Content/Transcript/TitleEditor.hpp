#pragma once

#include <QLineEdit>
#include <functional>
#include <string>

namespace orlune {

// An inline, borderless field for a title, in the serif headline face: Return or leaving the
// field commits the text trimmed of white space and line breaks (the field then shows the
// trimmed text), and onCommit hears it only when it differs from the caller's title; an empty
// result is committed like any other. It never writes the title itself and never moves focus;
// it has no cancel (Escape does nothing of its own). While the field has focus a new title from
// the caller leaves the edit alone; otherwise the field takes it. Read as "Title", with the
// placeholder as its description. GUI thread.
class TitleEditor final : public QLineEdit {
    Q_OBJECT

public:
    TitleEditor(std::string title, std::string placeholder,
                std::function<void(const std::string&)> onCommit, QWidget* parent = nullptr);

    // The caller's committed title.
    void setTitle(std::string title);
    const std::string& title() const { return title_; }
    std::string draft() const { return text().toStdString(); }

    // Trims the draft, shows it trimmed and hands it to onCommit when it differs from title().
    void commit();

protected:
    void focusOutEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;

private:
    void applyLook();

    std::string title_;
    std::function<void(const std::string&)> onCommit_;
};

} // namespace orlune
