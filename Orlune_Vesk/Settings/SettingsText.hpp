#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace orlune {

// A model's UTF-8 text as the settings pane shows it, verbatim.
inline QString settingsText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace orlune
