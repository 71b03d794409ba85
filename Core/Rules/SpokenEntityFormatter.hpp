#pragma once

#include "Core/Rules/SpokenContactFormatter.hpp"
#include "Core/Rules/SpokenCurrencyFormatter.hpp"
#include "Core/Rules/SpokenDateTimeFormatter.hpp"
#include "Core/Rules/SpokenNumberFormatter.hpp"
#include "Core/Rules/SpokenPhoneFormatter.hpp"

#include <string>
#include <string_view>

namespace orlune {

// Spoken entities as figures, line by line: phone numbers, then money, then times and dates,
// then e-mail and web names, then the remaining numbers of 10 or more. No entity spans a line
// break. Pure, never fails; may run on any thread.
struct SpokenEntityFormatter {
    SpokenPhoneFormatter phone;
    SpokenCurrencyFormatter currency;
    SpokenDateTimeFormatter dateTime;
    SpokenContactFormatter contact;
    SpokenNumberFormatter number;

    std::string format(std::string_view text) const;
};

} // namespace orlune
