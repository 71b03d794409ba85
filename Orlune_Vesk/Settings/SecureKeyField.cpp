#include "Orlune_Vesk/Settings/SecureKeyField.hpp"

#include <QAccessible>
#include <QAccessibleWidget>

namespace orlune {
namespace {

// The field's accessible side: a widget's name, description, states and focus action, the
// editable password role, and no text or editable-text interface (the bridge sends no text
// event for an object without one).
class SecureKeyFieldAccessible final : public QAccessibleWidget {
public:
    explicit SecureKeyFieldAccessible(QWidget* field)
        : QAccessibleWidget(field, QAccessible::EditableText) {}

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = true;
        s.passwordEdit = true;
        return s;
    }
};

QAccessibleInterface* secureKeyFieldFactory(const QString&, QObject* object) {
    if (auto* field = qobject_cast<SecureKeyField*>(object)) {
        return new SecureKeyFieldAccessible(field);
    }
    return nullptr;
}

} // namespace

SecureKeyField::SecureKeyField(QWidget* parent)
    : QLineEdit(parent) {
    // Asked before any factory installed since (Qt asks the newest first), so no kit-wide
    // interface can stand in for this one.
    QAccessible::removeFactory(secureKeyFieldFactory);
    QAccessible::installFactory(secureKeyFieldFactory);
    setEchoMode(QLineEdit::Password);
    // No completion or history of what is typed here.
    setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    // An interface made while the line edit was being built would be the plain line edit's,
    // kept for the object's life: replaced by this field's own.
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(this);
    if (made != nullptr && dynamic_cast<SecureKeyFieldAccessible*>(made) == nullptr) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    }
}

} // namespace orlune
