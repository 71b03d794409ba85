#include "OrluneUI/Kit/KitAccessibility.hpp"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QLineEdit>
#include <QVariant>
#include <QWidget>
#include <cstring>
#include <mutex>

namespace orlune {
namespace {

constexpr const char* kMarked = "orlune.a11y";
constexpr const char* kValue = "orlune.a11y.value";
constexpr const char* kSelected = "orlune.a11y.selected";
constexpr const char* kChecked = "orlune.a11y.checked";
constexpr const char* kExpanded = "orlune.a11y.expanded";
constexpr const char* kRole = "orlune.a11y.role";
constexpr const char* kHidden = "orlune.a11y.hidden";
constexpr const char* kCombined = "orlune.a11y.combined";

bool flag(const QObject* object, const char* name) {
    return object->property(name).toBool();
}

QAbstractButton* firstButton(QWidget* widget) {
    if (auto* self = qobject_cast<QAbstractButton*>(widget)) {
        return self;
    }
    return widget->findChild<QAbstractButton*>();
}

// Qt's own classes are named without a namespace; the kit's and the application's have one.
bool isQtClass(const char* name) {
    return name[0] == 'Q' && std::strstr(name, "::") == nullptr;
}

// The Qt classes the kit draws its controls on, which have no richer interface than the kit's.
bool isKitBase(const char* name) {
    return std::strcmp(name, "QWidget") == 0 || std::strcmp(name, "QAbstractButton") == 0 ||
           std::strcmp(name, "QFrame") == 0;
}

void tellState(QWidget* widget, void (*mark)(QAccessible::State&)) {
    if (!QAccessible::isActive()) {
        return;
    }
    QAccessible::State changed;
    mark(changed);
    QAccessibleStateChangeEvent event(widget, changed);
    QAccessible::updateAccessibility(&event);
}

// QAccessibleWidget is its own action interface; pressing reaches the button.
class KitAccessible final : public QAccessibleWidget {
public:
    explicit KitAccessible(QWidget* widget)
        : QAccessibleWidget(widget, qobject_cast<QAbstractButton*>(widget) != nullptr
                                        ? QAccessible::Button
                                        : QAccessible::Client) {}

    QAccessible::Role role() const override {
        const QVariant r = widget()->property(kRole);
        return r.isValid() ? static_cast<QAccessible::Role>(r.toInt()) : QAccessibleWidget::role();
    }

    QString text(QAccessible::Text t) const override {
        switch (t) {
        case QAccessible::Name:
            return widget()->accessibleName();
        case QAccessible::Description:
            return widget()->accessibleDescription();
        case QAccessible::Value:
            return widget()->property(kValue).toString();
        default:
            return QAccessibleWidget::text(t);
        }
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.selected = flag(widget(), kSelected);
        s.selectable = s.selected || s.selectable;
        s.disabled = !widget()->isEnabled();
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget());
            button != nullptr && button->isCheckable()) {
            s.checkable = true;
            s.checked = button->isChecked();
        }
        if (const QVariant checked = widget()->property(kChecked); checked.isValid()) {
            s.checkable = true;
            s.checked = checked.toBool();
        }
        if (const QVariant expanded = widget()->property(kExpanded); expanded.isValid()) {
            s.checkable = false;
            s.checked = false;
            s.expandable = true;
            s.expanded = expanded.toBool();
            s.collapsed = !expanded.toBool();
        }
        // A radio button the group's Tab stop skips is still reached, by the arrow keys.
        if (role() == QAccessible::RadioButton && widget()->isEnabled()) {
            s.focusable = true;
        }
        if (flag(widget(), kHidden)) {
            s.invisible = true;
        }
        return s;
    }

    int childCount() const override { return static_cast<int>(children().size()); }
    QAccessibleInterface* child(int index) const override {
        const QList<QWidget*> list = children();
        if (index < 0 || index >= list.size()) {
            return nullptr;
        }
        return QAccessible::queryAccessibleInterface(list.at(index));
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (child == nullptr) {
            return -1;
        }
        return static_cast<int>(children().indexOf(qobject_cast<QWidget*>(child->object())));
    }

    QStringList actionNames() const override {
        QStringList names;
        if (pressable()) {
            names << (toggles() ? toggleAction() : pressAction());
        }
        if (widget()->isEnabled() &&
            ((widget()->focusPolicy() & Qt::TabFocus) || role() == QAccessible::RadioButton)) {
            names << setFocusAction();
        }
        return names;
    }
    void doAction(const QString& name) override {
        if (!widget()->isEnabled()) {
            return;
        }
        if (name == setFocusAction()) {
            widget()->setFocus(Qt::OtherFocusReason);
            return;
        }
        if (name != pressAction() && name != toggleAction()) {
            return;
        }
        if (QAbstractButton* button = firstButton(widget()); button && button->isEnabled()) {
            button->click();
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    bool pressable() const {
        return qobject_cast<QAbstractButton*>(widget()) != nullptr ||
               (flag(widget(), kCombined) && firstButton(widget()) != nullptr);
    }
    bool toggles() const {
        if (widget()->property(kExpanded).isValid()) {
            return false;
        }
        const auto* button = qobject_cast<const QAbstractButton*>(widget());
        return (button != nullptr && button->isCheckable()) || role() == QAccessible::RadioButton ||
               role() == QAccessible::CheckBox;
    }
    QList<QWidget*> children() const {
        QList<QWidget*> out;
        if (flag(widget(), kCombined)) {
            return out;
        }
        for (QObject* o : widget()->children()) {
            auto* w = qobject_cast<QWidget*>(o);
            if (w != nullptr && !w->isWindow() && !flag(w, kHidden) &&
                !w->property("orlune.decoration").toBool()) {
                out.push_back(w);
            }
        }
        return out;
    }
};

// A field that masks what is typed (a key, a password): read by its name alone. Qt's own
// interface reads out a bullet per character, which tells the secret's length.
class SecretFieldAccessible final : public QAccessibleWidget {
public:
    explicit SecretFieldAccessible(QLineEdit* field)
        : QAccessibleWidget(field, QAccessible::EditableText) {}

    QString text(QAccessible::Text t) const override {
        switch (t) {
        case QAccessible::Name:
            return widget()->accessibleName();
        case QAccessible::Description:
            return widget()->accessibleDescription();
        default:
            return {};
        }
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = true;
        s.passwordEdit = true;
        s.disabled = !widget()->isEnabled();
        return s;
    }
};

QAccessibleInterface* factory(const QString&, QObject* object) {
    if (auto* field = qobject_cast<QLineEdit*>(object);
        field != nullptr && field->echoMode() != QLineEdit::Normal) {
        return new SecretFieldAccessible(field);
    }
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget != nullptr && KitAccessibility::standsFor(widget)) {
        return new KitAccessible(widget);
    }
    return nullptr;
}

void mark(QWidget* widget) {
    KitAccessibility::install();
    widget->setProperty(kMarked, true);
}

} // namespace

void KitAccessibility::install() {
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(factory); });
}

bool KitAccessibility::standsFor(const QWidget* widget) {
    if (!flag(widget, kMarked)) {
        return false;
    }
    for (const QMetaObject* mo = widget->metaObject(); mo != nullptr; mo = mo->superClass()) {
        if (isQtClass(mo->className())) {
            return isKitBase(mo->className());
        }
    }
    return false;
}

void KitAccessibility::setIdentifier(QWidget* widget, const QString& identifier) {
    mark(widget);
    widget->setObjectName(identifier);
}

void KitAccessibility::setLabel(QWidget* widget, const QString& label) {
    mark(widget);
    widget->setAccessibleName(label);
}

void KitAccessibility::setHint(QWidget* widget, const QString& hint) {
    mark(widget);
    widget->setAccessibleDescription(hint);
}

void KitAccessibility::setValue(QWidget* widget, const QString& value) {
    mark(widget);
    widget->setProperty(kValue, value);
}

void KitAccessibility::setSelected(QWidget* widget, bool selected) {
    mark(widget);
    const QVariant before = widget->property(kSelected);
    widget->setProperty(kSelected, selected);
    if (before.isValid() && before.toBool() != selected) {
        tellState(widget, [](QAccessible::State& s) { s.selected = true; });
    }
}

void KitAccessibility::setChecked(QWidget* widget, bool checked) {
    mark(widget);
    const QVariant before = widget->property(kChecked);
    widget->setProperty(kChecked, checked);
    if (before.isValid() && before.toBool() != checked) {
        tellState(widget, [](QAccessible::State& s) { s.checked = true; });
    }
}

void KitAccessibility::setExpanded(QWidget* widget, bool expanded) {
    mark(widget);
    const QVariant before = widget->property(kExpanded);
    widget->setProperty(kExpanded, expanded);
    if (before.isValid() && before.toBool() != expanded) {
        tellState(widget, [](QAccessible::State& s) {
            s.expanded = true;
            s.collapsed = true;
        });
    }
}

void KitAccessibility::setRole(QWidget* widget, QAccessible::Role role) {
    mark(widget);
    widget->setProperty(kRole, static_cast<int>(role));
}

std::optional<QAccessible::Role> KitAccessibility::role(const QWidget* widget) {
    const QVariant r = widget->property(kRole);
    if (!r.isValid()) {
        return std::nullopt;
    }
    return static_cast<QAccessible::Role>(r.toInt());
}

void KitAccessibility::setHidden(QWidget* widget, bool hidden) {
    mark(widget);
    widget->setProperty(kHidden, hidden);
}

void KitAccessibility::setCombined(QWidget* widget, bool combined) {
    mark(widget);
    widget->setProperty(kCombined, combined);
}

} // namespace orlune
