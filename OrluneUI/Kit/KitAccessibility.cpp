#include "OrluneUI/Kit/KitAccessibility.hpp"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>
#include <mutex>

namespace orlune {
namespace {

constexpr const char* kMarked = "orlune.a11y";
constexpr const char* kValue = "orlune.a11y.value";
constexpr const char* kSelected = "orlune.a11y.selected";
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
        if (qobject_cast<QAbstractButton*>(widget()) != nullptr ||
            (flag(widget(), kCombined) && firstButton(widget()) != nullptr)) {
            return {pressAction()};
        }
        return {};
    }
    void doAction(const QString& name) override {
        if (name != pressAction() || !widget()->isEnabled()) {
            return;
        }
        if (QAbstractButton* button = firstButton(widget()); button && button->isEnabled()) {
            button->click();
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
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

QAccessibleInterface* factory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget != nullptr && flag(widget, kMarked)) {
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
    widget->setProperty(kSelected, selected);
}

void KitAccessibility::setRole(QWidget* widget, QAccessible::Role role) {
    mark(widget);
    widget->setProperty(kRole, static_cast<int>(role));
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
