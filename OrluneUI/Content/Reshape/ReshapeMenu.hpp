#pragma once

#include "Core/Transforms/TextTransform.hpp"
#include "Core/Transforms/TransformGroup.hpp"
#include "OrluneUI/Kit/KitButton.hpp"

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

class QDialogButtonBox;
class QLineEdit;
class QMenu;
class QPushButton;

namespace orlune {

class KitLabel;

// The alert that asks for a free instruction: titled "Rewrite", the message "Say how to rewrite
// it, in up to 500 characters.", a field ("Make it friendlier", identifier "reshape.prompt"),
// Cancel (also Escape) and Send (also Return). Send is enabled only while the instruction,
// trimmed, is not empty and has at most 500 characters; the field itself never cuts the text.
class ReshapePromptDialog final : public QDialog {
    Q_OBJECT

public:
    explicit ReshapePromptDialog(QWidget* parent = nullptr);

    static QString message();

    QLineEdit* field() const { return field_; }
    QPushButton* sendButton() const { return send_; }
    QPushButton* cancelButton() const { return cancel_; }

Q_SIGNALS:
    // Send was pressed with this instruction (trimmed).
    void sent(const std::string& prompt);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refreshSend();

    KitLabel* message_;
    QLineEdit* field_;
    QPushButton* cancel_;
    QPushButton* send_;
};

// The pull-down menu of every reshape of a text: the caller's label as a button ("reshape.menu",
// with the hint "Rewrite this text as a post, a message, a list or a diagram") that opens the
// catalogue in order. A group that asks for a prompt is "<title>…" and opens the prompt alert;
// a group of one variant is that variant's own entry; any other group is a submenu
// ("reshape.<title in lower case>") of its variants. Each entry reports its transform once
// through onSelect; the alert reports a custom transform with the trimmed instruction and
// empties its field after Send or Cancel. The menu knows nothing of the text. GUI thread.
class ReshapeMenu final : public KitButton {
    Q_OBJECT

public:
    using OnSelect = std::function<void(const TextTransform&)>;
    // Builds the button's label, once, as a child of `parent`.
    using Label = std::function<QWidget*(QWidget* parent)>;

    ReshapeMenu(OnSelect onSelect, Label label, QWidget* parent = nullptr,
                const std::vector<TransformGroup>& groups = TransformGroup::all());

    // The identifier of a transform's entry: "reshape." and its fixed key.
    static QString identifier(const TextTransform& transform);

    QMenu* menu() const { return menu_; }
    ReshapePromptDialog* promptDialog() const { return dialog_; }
    bool isAskingForPrompt() const;
    // The alert field's content.
    std::string prompt() const;

    void openMenu();
    void askForPrompt();

    QSize sizeHint() const override;

protected:
    void paintButton(QPainter& painter, const QRectF& rect) override;

private:
    void build(QMenu* into, const std::vector<TransformGroup>& groups);
    void addTransform(QMenu* into, const TextTransform& transform);

    OnSelect onSelect_;
    QWidget* label_ = nullptr;
    QMenu* menu_;
    ReshapePromptDialog* dialog_;
};

} // namespace orlune
