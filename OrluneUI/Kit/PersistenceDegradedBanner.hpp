#pragma once

#include "OrluneUI/Kit/KitCard.hpp"

namespace orlune {

// The fixed warning that saving is unavailable (the library runs in memory). No inputs, no
// action; read as one element with the full sentence. Identifier "home.persistenceDegraded".
class PersistenceDegradedBanner final : public KitCard {
    Q_OBJECT

public:
    explicit PersistenceDegradedBanner(QWidget* parent = nullptr);
};

} // namespace orlune
