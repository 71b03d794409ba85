#pragma once

#include "Core/Records/LibraryLayout.hpp"
#include "OrluneFeatures/Settings/ExclusiveChoiceOption.hpp"
#include "OrluneUI/Kit/Binding.hpp"
#include "OrluneUI/Kit/KitButton.hpp"
#include "OrluneUI/Kit/KitColor.hpp"

#include <QFont>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QComboBox;
class QLineEdit;
class QVBoxLayout;

namespace orlune {

class ExclusiveChoiceGroup;
class KitLabel;
class LayoutSwitcher;

// The one family of rows every settings page is built from: a group card holding a column of
// rows, each row padded by the chrome around a title (and optional subtitle) and at most one
// control. Rows keep no state of their own: they show the values they were built with and
// report a change through their binding or callback, so a page rebuilds a row to show a new
// value. No row sets an identifier; the page that places a row names it. GUI thread.

// A group: its label in capitals above a card (surface fill, 24-point corners, the card
// shadow) whose rows sit one under the other with no dividers.
class SettingsGroup final : public QWidget {
    Q_OBJECT

public:
    explicit SettingsGroup(const QString& label, QWidget* parent = nullptr);

    void addRow(QWidget* row);
    KitLabel* header() const { return header_; }
    QWidget* card() const { return card_; }

private:
    KitLabel* header_;
    QWidget* card_;
    QVBoxLayout* rows_;
};

// The row's padded, full-width container: 16 points on every edge.
class SettingsRowChrome : public QWidget {
    Q_OBJECT

public:
    explicit SettingsRowChrome(QWidget* parent = nullptr);
};

// A title (14-point semibold, primary text) and, only when given, a subtitle 2 points under
// it (12-point, tertiary text); an empty subtitle still counts as given. Both wrap.
class SettingsRowLabel final : public QWidget {
    Q_OBJECT

public:
    SettingsRowLabel(const QString& title, const std::optional<QString>& subtitle,
                     QWidget* parent = nullptr);

    KitLabel* title() const { return title_; }
    // Null when no subtitle was given.
    KitLabel* subtitle() const { return subtitle_; }

private:
    KitLabel* title_;
    KitLabel* subtitle_ = nullptr;
};

// A push button in the desktop's plain bordered look, drawn with the kit's tokens: its title
// in primary text, or in the danger colour for the destructive role. At least 44 points high.
class SettingsPushButton final : public KitButton {
    Q_OBJECT

public:
    SettingsPushButton(QString title, bool destructive, std::function<void()> action,
                       QWidget* parent = nullptr);

    void setTitle(QString title);
    const QString& title() const { return title_; }
    bool isDestructive() const { return destructive_; }
    // A small spinner in place of the title.
    void setBusy(bool busy);
    bool isBusy() const { return busy_; }

    QSize sizeHint() const override;

protected:
    void paintButton(QPainter& painter, const QRectF& rect) override;

private:
    QString title_;
    bool destructive_;
    bool busy_ = false;
};

// A switch: a capsule track tinted with the accent colour while on, with a round knob.
class SettingsSwitch final : public KitButton {
    Q_OBJECT

public:
    explicit SettingsSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintButton(QPainter& painter, const QRectF& rect) override;
};

// Title and subtitle with a switch at the trailing side; flipping it writes the binding.
class SettingsToggleRow final : public SettingsRowChrome {
    Q_OBJECT

public:
    SettingsToggleRow(const QString& title, const std::optional<QString>& subtitle,
                      Binding<bool> isOn, QWidget* parent = nullptr);
    SettingsSwitch* toggle() const { return switch_; }
    SettingsRowLabel* label() const { return label_; }

private:
    SettingsRowLabel* label_;
    SettingsSwitch* switch_;
};

// A title and a read-only value (13-point, secondary text) at the trailing side.
class SettingsValueRow final : public SettingsRowChrome {
    Q_OBJECT

public:
    SettingsValueRow(const QString& title, const QString& value, QWidget* parent = nullptr);
    KitLabel* value() const { return value_; }
    SettingsRowLabel* label() const { return label_; }

private:
    SettingsRowLabel* label_;
    KitLabel* value_;
};

// Title and subtitle with a push button; a press calls the action once. An empty action
// title shows no button (nothing on this desktop does what the row would offer).
class SettingsActionRow final : public SettingsRowChrome {
    Q_OBJECT

public:
    SettingsActionRow(const QString& title, const std::optional<QString>& subtitle,
                      const QString& actionTitle, bool destructive, std::function<void()> action,
                      QWidget* parent = nullptr);
    // Null when there is no action title.
    SettingsPushButton* button() const { return button_; }
    SettingsRowLabel* label() const { return label_; }

private:
    SettingsRowLabel* label_;
    SettingsPushButton* button_ = nullptr;
};

// Title and subtitle with an "Open" link that opens the address in the default browser; read
// as "Open <title> in your browser", never as the address.
class SettingsLinkRow final : public SettingsRowChrome {
    Q_OBJECT

public:
    // Opens an address; the desktop's default handler unless a test replaces it.
    using Opener = std::function<void(const QUrl&)>;

    SettingsLinkRow(const QString& title, const std::optional<QString>& subtitle, QUrl url,
                    Opener opener = {}, QWidget* parent = nullptr);
    KitButton* link() const { return link_; }
    const QUrl& url() const { return url_; }

private:
    QUrl url_;
    KitButton* link_;
};

// The title above a single-line field; every edit writes the binding at once.
class SettingsTextFieldRow final : public SettingsRowChrome {
    Q_OBJECT

public:
    SettingsTextFieldRow(const QString& title, const QString& placeholder,
                         Binding<std::string> text, QWidget* parent = nullptr);
    QLineEdit* field() const { return field_; }

private:
    QLineEdit* field_;
};

// The title of a collapsible part of a row, with its chevron (right while collapsed, down while
// expanded): one checkable button, read as expandable with its title, expanded while open. The row
// shows and hides what it discloses on toggled().
class SettingsDisclosureButton final : public KitButton {
    Q_OBJECT

public:
    struct Look {
        QFont font;
        KitColor title;
        KitColor chevron;
    };

    SettingsDisclosureButton(QString title, Look look, QWidget* parent = nullptr);
    const QString& title() const { return title_; }
    QSize sizeHint() const override;

protected:
    void paintButton(QPainter& painter, const QRectF& rect) override;

private:
    QString title_;
    Look look_;
};

// A title and a pop-up menu (180 to 280 points wide) of named options. Choosing an entry calls
// onSelect with its id; the row never changes its shown entry itself, so the entry changes
// only when the caller rebuilds the row with a new selection.
class SettingsPickerRow final : public SettingsRowChrome {
    Q_OBJECT

public:
    struct Option {
        std::string id;
        QString name;
    };

    SettingsPickerRow(const QString& title, std::string selection, std::vector<Option> options,
                      std::function<void(const std::string&)> onSelect, QWidget* parent = nullptr);
    QComboBox* picker() const { return picker_; }
    const std::string& selection() const { return selection_; }

private:
    void showSelection();

    std::string selection_;
    std::vector<Option> options_;
    QComboBox* picker_;
};

// Title and subtitle above the kit's single-choice list, given the options unchanged.
class SettingsExclusiveChoiceRow final : public SettingsRowChrome {
    Q_OBJECT

public:
    SettingsExclusiveChoiceRow(const QString& title, const std::optional<QString>& subtitle,
                               std::vector<ExclusiveChoiceOption> options, std::string selectedID,
                               std::function<void(const std::string&)> onSelect,
                               QWidget* parent = nullptr);
    ExclusiveChoiceGroup* group() const { return group_; }

private:
    ExclusiveChoiceGroup* group_;
};

// A title and the kit's layout switcher, 150 points wide.
class SettingsLayoutRow final : public SettingsRowChrome {
    Q_OBJECT

public:
    SettingsLayoutRow(const QString& title, Binding<LibraryLayout> layout,
                      QWidget* parent = nullptr);
    LayoutSwitcher* switcher() const { return switcher_; }

private:
    LayoutSwitcher* switcher_;
};

// A whole row as one button: the destination's symbol in the accent colour, the title over
// the summary, and a chevron; read as "<title>, <summary>".
class SettingsDestinationRow final : public KitButton {
    Q_OBJECT

public:
    SettingsDestinationRow(QString title, QString summary, std::string systemImage,
                           std::function<void()> action, QWidget* parent = nullptr);

    const QString& title() const { return title_; }
    const QString& summary() const { return summary_; }
    const std::string& systemImage() const { return systemImage_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintButton(QPainter& painter, const QRectF& rect) override;

private:
    double textWidth(double width) const;

    QString title_;
    QString summary_;
    std::string systemImage_;
};

} // namespace orlune
