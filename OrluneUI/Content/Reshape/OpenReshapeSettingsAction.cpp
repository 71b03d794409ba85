#include "OrluneUI/Content/Reshape/OpenReshapeSettingsAction.hpp"

#include "OrluneUI/Kit/InheritedValue.hpp"

namespace orlune {
namespace {
constexpr InheritedValue<OpenReshapeSettingsAction> kAction("orlune.openReshapeSettings");
} // namespace

std::optional<OpenReshapeSettingsAction> OpenReshapeSettingsAction::find(const QWidget* widget) {
    return kAction.find(widget);
}

void OpenReshapeSettingsAction::install(QWidget* widget,
                                        std::optional<OpenReshapeSettingsAction> action) {
    kAction.set(widget, std::move(action));
}

} // namespace orlune
