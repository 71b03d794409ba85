#pragma once

#include <QObject>
#include <QWidget>
#include <optional>
#include <utility>

namespace orlune {

// A value set on a widget for it and every widget inside it, found from the widget up through
// its ancestors at the moment it is read, like KitEnvironment's values but of any type. The
// value lives in a small child object of the widget it was set on and goes with it. GUI thread.
template <class T>
class InheritedValue {
public:
    // `key` names the value's holder; one key per kind of value.
    explicit constexpr InheritedValue(const char* key)
        : key_(key) {}

    // Sets or (with nullopt) removes the value on `widget`.
    void set(QWidget* widget, std::optional<T> value) const {
        Holder* holder = own(widget);
        if (!value) {
            delete holder;
            return;
        }
        if (holder == nullptr) {
            holder = new Holder(widget);
            holder->setObjectName(QString::fromLatin1(key_));
        }
        holder->value = std::move(*value);
    }

    // The nearest value on the widget or its ancestors; nullopt when none is set.
    std::optional<T> find(const QWidget* widget) const {
        for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
            if (const Holder* holder = own(w)) {
                return holder->value;
            }
        }
        return std::nullopt;
    }

private:
    struct Holder final : QObject {
        using QObject::QObject;
        T value{};
    };

    Holder* own(const QWidget* widget) const {
        for (QObject* child : widget->children()) {
            if (child->objectName() == QLatin1String(key_)) {
                if (auto* holder = dynamic_cast<Holder*>(child)) {
                    return holder;
                }
            }
        }
        return nullptr;
    }

    const char* key_;
};

} // namespace orlune
