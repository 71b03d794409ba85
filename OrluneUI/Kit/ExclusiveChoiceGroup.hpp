#pragma once

#include "OrluneFeatures/Settings/ExclusiveChoiceOption.hpp"

#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orlune {

class KitButton;
class KitRadioGroup;

// A column of radio rows over the settings' own choice values (the one ExclusiveChoiceOption): a
// round mark, a title with an optional badge, a wrapped subtitle; the chosen row is tinted. Every
// click on an enabled row calls `onSelect` with its id (also for the selected row); the marking
// follows `selectedID` alone. The rows are radio buttons of one group: one Tab stop, the arrow
// keys move and choose. Its rows take the group's object name followed by "." and their
// option's id.
class ExclusiveChoiceGroup final : public QWidget {
    Q_OBJECT

public:
    ExclusiveChoiceGroup(std::vector<ExclusiveChoiceOption> options, std::string selectedID,
                         std::function<void(const std::string&)> onSelect,
                         QWidget* parent = nullptr);

    // The owner's new choice.
    void setSelectedID(std::string selectedID);
    std::vector<KitButton*> rows() const { return rows_; }

private:
    std::vector<ExclusiveChoiceOption> options_;
    std::string selectedID_;
    std::vector<KitButton*> rows_;
    KitRadioGroup* radio_;
};

} // namespace orlune
