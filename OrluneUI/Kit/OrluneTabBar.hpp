#pragma once

#include "OrluneUI/Kit/Binding.hpp"

#include <QWidget>
#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace orlune {

class KitButton;

// The three top-level sections.
enum class OrluneTab {
    home = 0,
    personalize = 1,
    notes = 2,
};

inline constexpr std::array<OrluneTab, 3> kAllTabs{OrluneTab::home, OrluneTab::personalize,
                                                   OrluneTab::notes};

constexpr int rawValue(OrluneTab tab) {
    return static_cast<int>(tab);
}
// 0, 1 or 2; nothing for any other integer.
constexpr std::optional<OrluneTab> tabFromRaw(int raw) {
    if (raw < 0 || raw > 2) {
        return std::nullopt;
    }
    return static_cast<OrluneTab>(raw);
}
QString title(OrluneTab tab);
std::string_view systemImage(OrluneTab tab);

// A floating capsule, 74 points high, switching between the three sections. It writes the
// binding only when the user picks another tab.
class OrluneTabBar final : public QWidget {
    Q_OBJECT

public:
    explicit OrluneTabBar(Binding<OrluneTab> selection, QWidget* parent = nullptr);

    // Re-reads the binding after the owner changed it.
    void refresh();
    std::vector<KitButton*> items() const { return items_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Binding<OrluneTab> selection_;
    std::vector<KitButton*> items_;
};

} // namespace orlune
